// The menu in a real window on a private X server: the background picture and,
// once a product is chosen, its preview show in the window's pixels; the capture
// is kept as a build artifact.
#include <gtest/gtest.h>

#include <optional>

#include "forms/lauvik_forms.h"
#include "medium.h"
#include "platform/ui/window_ui.h"
#include "uitest/layout_checks.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"

namespace {

using namespace lauvik_test;
using platform::ui::Rect;

constexpr Rgb kMagenta{200, 0, 200};

class LauvikWindowTest : public uitest::WindowSuiteOn<Medium> {
 protected:
  static void SetUpTestSuite() { open_ui(lauvik::LauvikTemplates()); }

  // The layout checks, but for the window's size: the forms cover the screen.
  std::vector<std::string> FormFaults(platform::ui::Dialog& form) {
    std::vector<std::string> faults = uitest::layout_faults(*ui_, form);
    std::erase_if(faults, [](const std::string& f) { return f.starts_with("the window is "); });
    return faults;
  }
  // Shows the menu and lets it scan: the product names slide in on the form's
  // timer and come to rest 24 pixels into the background.
  void ShowScanned(lauvik::MenuForm& menu) {
    ASSERT_TRUE(menu.create());
    ui_->show(menu);
    menu.input_timer(lauvik::kScanTimer);
    const int left = ui_->pixel_rect(menu, lauvik::kBackground)->x + 24;
    ASSERT_TRUE(ui_->run_until([&] { return ui_->pixel_rect(menu, lauvik::kSoftwareLabel0)->x == left; }, 20000));
  }
};

// A product name longer than its label is shown whole, in a smaller font.
TEST_F(LauvikWindowTest, LongProductNamesAreNotCut) {
  Product("Orvanta Lumo Printer Driver and Port Monitor 64");
  auto model = Model();
  lauvik::MenuForm menu(*ui_, model);
  ASSERT_NO_FATAL_FAILURE(ShowScanned(menu));
  const auto fit = ui_->text_fit(menu, lauvik::kSoftwareLabel0).value();
  EXPECT_TRUE(fit.fits()) << fit.need_width << " > " << fit.room_width;
  capture(menu, LAUVIK_ARTIFACT_DIR, "menu_long_name.png");
  menu.destroy();
}

TEST_F(LauvikWindowTest, MenuShowsTheBackgroundAndTheChosenPreview) {
  PutJpeg("background.jpg", Halves(64, 48));
  Product("Alpha");
  PutJpeg("Alpha/preview.jpg", Halves(40, 20, kMagenta, kMagenta));
  auto model = Model();
  lauvik::MenuForm menu(*ui_, model);
  ASSERT_TRUE(menu.create());
  ui_->show(menu);
  settle();
  menu.input_timer(lauvik::kScanTimer);
  ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0));

  const Rect background = ui_->pixel_rect(menu, lauvik::kBackground).value();
  const Rect preview = ui_->pixel_rect(menu, lauvik::kPreview).value();
  // Both lower corners of the background lie outside every other control.
  const int bottom = background.y + background.cy - 4;
  auto shows = [&](const RgbImage& shot) {
    return Near(shot.at(background.x + 4, bottom), kOrange) &&
           Near(shot.at(background.x + background.cx - 4, bottom), kTeal) &&
           Near(shot.at(preview.x + preview.cx / 2, preview.y + preview.cy / 2), kMagenta);
  };
  std::optional<RgbImage> shot;
  EXPECT_TRUE(ui_->run_until(
      [&] { return (shot = ui_->capture(menu)) && shot->width >= background.x + background.cx &&
                   shot->height >= background.y + background.cy && shows(*shot); },
      10000));
  uitest::save_capture(*ui_, menu, LAUVIK_ARTIFACT_DIR "/menu_with_preview.png");
  menu.destroy();
}

// The menu as a user meets it: 800 x 600 pixels without a frame; a click on a
// product's name with the pointer opens its information panel, a click on Install
// starts its set-up, and Esc ends the menu.
TEST_F(LauvikWindowTest, ProductNameTakesThePointersClick) {
  Product("Alpha");
  Put("Alpha/info.ger", "Alpha ist da\r\n");
  auto model = Model();
  lauvik::MenuForm menu(*ui_, model);
  ASSERT_TRUE(menu.create());
  ui_->show(menu);
  settle();
  const Rect area = ui_->pixel_rect(menu, lauvik::kBackground).value();
  const auto [width, height] = ui_->screen_size();
  EXPECT_EQ(area, (Rect{(width - 800) / 2, (height - 600) / 2, 800, 600}));
  menu.input_timer(lauvik::kScanTimer);
  // The names slide in on the form's own timer and come to rest 24 pixels into
  // the background.
  ASSERT_TRUE(ui_->run_until([&] { return ui_->pixel_rect(menu, lauvik::kSoftwareLabel0)->x == area.x + 24; }, 20000));
  settle();
  const auto name = ui_->screen_centre(menu, lauvik::kSoftwareLabel0).value();
  ASSERT_TRUE(ui_->click_at(name.first, name.second));
  ASSERT_TRUE(ui_->run_until([&] { return ui_->shown(menu, lauvik::kInfoPanel)->visible; }, 20000));
  EXPECT_EQ(menu.text(lauvik::kCaption), "Alpha");
  EXPECT_EQ(ui_->shown(menu, lauvik::kCaption)->text, "Alpha");
  EXPECT_EQ(ui_->shown(menu, lauvik::kInfoText)->text, "Alpha ist da\r\n");
  settle();
  const auto install = ui_->screen_centre(menu, lauvik::kSetupLabel).value();
  ASSERT_TRUE(ui_->click_at(install.first, install.second));
  ASSERT_TRUE(ui_->run_until([&] { return !started_.empty(); }, 20000));
  EXPECT_NE(started_[0].find("/Alpha/Setup.exe"), std::string::npos) << started_[0];
  uitest::save_capture(*ui_, menu, LAUVIK_ARTIFACT_DIR "/menu_chosen.png");
  ASSERT_TRUE(ui_->press_key(0x1B));
  ASSERT_TRUE(ui_->run_until([&] { return menu.ended(); }, 20000));
  EXPECT_EQ(menu.result(), lauvik::kEndProgram);
  menu.destroy();
}

// Both forms as the windows show them, the menu with a product's panel open: no
// overlaps beyond the form's own layering, every text fits, each window fits the
// screen, no toolkit warning, the product's panel in both languages; the splash
// is black without a frame.
TEST_F(LauvikWindowTest, EveryFormIsReadable) {
  Product("Alpha");
  auto model = Model();
  uitest::StderrCapture errors;
  lauvik::SplashForm splash(*ui_);
  ASSERT_TRUE(splash.create());
  splash.kill_timer(lauvik::kShowTimer);
  ui_->show(splash);
  capture(splash, LAUVIK_ARTIFACT_DIR, "splash.png");
  EXPECT_EQ(FormFaults(splash), std::vector<std::string>{});
  // The whole screen, without a frame, black.
  const auto [width, height] = ui_->screen_size();
  EXPECT_EQ(ui_->window_rect(splash).value(), (Rect{0, 0, width, height}));
  const auto shot = ui_->capture(splash).value();
  EXPECT_EQ(shot.at(shot.width - 2, shot.height - 2), (Rgb{0, 0, 0}));
  splash.destroy();

  lauvik::MenuForm menu(*ui_, model);
  ASSERT_NO_FATAL_FAILURE(ShowScanned(menu));
  ASSERT_TRUE(menu.input_click(lauvik::kSoftwareLabel0));
  capture(menu, LAUVIK_ARTIFACT_DIR, "menu.png");
  EXPECT_EQ(FormFaults(menu), std::vector<std::string>{});
  // The panel in each language, chosen by a click on its flag.
  const struct {
    int flag;
    const char* text;
  } languages[] = {{lauvik::kEnglishImage, "No information found..."},
                   {lauvik::kGermanImage, "Keine Informationen gefunden..."}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.text);
    settle();
    const auto flag = ui_->screen_centre(menu, language.flag).value();
    ASSERT_TRUE(ui_->click_at(flag.first, flag.second));
    ASSERT_TRUE(ui_->run_until([&] { return ui_->shown(menu, lauvik::kInfoText)->text == language.text; }, 20000));
    EXPECT_EQ(FormFaults(menu), std::vector<std::string>{});
  }
  EXPECT_EQ(ui_->window_rect(menu).value(), (Rect{0, 0, width, height}));
  // Black around the background.
  const auto menu_shot = ui_->capture(menu).value();
  EXPECT_EQ(menu_shot.at(2, 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(menu_shot.at(menu_shot.width - 2, menu_shot.height - 2), (Rgb{0, 0, 0}));
  menu.destroy();
  settle();
  EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
}

}  // namespace

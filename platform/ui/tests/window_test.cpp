// The sample dialog and sheet in real windows on a private X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/test_root.h"
#include "platform/ui/button_images.h"
#include "platform/ui/window_ui.h"
#include "sample_dialog.h"
#include "uitest/layout_checks.h"
#include "uitest/x_windows.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"

using namespace platform::ui;
using namespace sample;

namespace {

class WindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() { open_ui(*set_); }
  void TearDown() override {
    // Windows of this test go away before the next one shows its own.
    if (ui_) settle();
  }

  static void shown(Dialog& d) {
    ui_->show(d);
    settle();
  }

  static inline TemplateSet* set_ = new TemplateSet(templates());
};

TEST_F(WindowTest, SampleShowsEveryControlWhereItsTemplatePutsIt) {
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  shown(d);
  uitest::expect_template_rects(*ui_, d, uitest::Controls::All);
  // A program's move shows on screen too.
  d.move(kMore, {140, 158, 50, 14});
  EXPECT_EQ(ui_->pixel_rect(d, kMore)->y, ui_->to_pixels(d, {140, 158, 50, 14}).y);
  d.move(kMore, {140, 176, 50, 14});
  capture(d, UI_ARTIFACT_DIR, "sample_dialog.png");
}

TEST_F(WindowTest, ProgramChangesShowInTheWidgets) {
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  shown(d);
  struct Case {
    const char* name;
    std::function<void()> change;
    int id;
    std::string text;
    bool enabled;
    bool visible;
    int check;
  };
  const std::vector<Case> cases = {
      {"static text", [&] { d.set_text(kStatus, "Busy \xE4"); }, kStatus, "Busy \xE4", true, true, 0},
      {"edit text", [&] { d.set_text(kName, "Lumo"); }, kName, "Lumo", true, true, 0},
      {"disabled edit", [&] { d.enable(kName, false); }, kName, "Lumo", false, true, 0},
      {"hidden check box", [&] { d.set_check(kVerbose, 1); d.show(kVerbose, false); }, kVerbose, "Verbose", true, false, 1},
      {"check box caption", [&] { d.set_text(kVerbose, "Loud"); }, kVerbose, "Loud", true, false, 1},
      {"radio group", [&] { d.check_radio(kSerial, kNetwork, kNetwork); }, kNetwork, "Network", true, true, 1},
      {"sorted drop-down selection", [&] { d.set_cur_sel(kSpeed, d.find_exact(kSpeed, "9600")); }, kSpeed, "9600", true, true, 0},
      {"slider", [&] { d.set_pos(kLevel, 7); }, kLevel, "7", true, true, 0},
      {"list view row", [&] { d.set_cur_sel(kForms, 1); }, kForms, "A4", true, true, 0},
      {"renamed selected tree item", [&] { d.select_item(kTree, d.leaf); d.input_label_edit(kTree, d.leaf, "Lumo 9"); }, kTree, "Lumo 9", true, true, 0},
      {"spin writes buddy", [&] { d.enable(kCount, true); d.set_pos(kCountSpin, 4); }, kCount, "4", true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    auto s = ui_->shown(d, c.id);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->text, c.text);
    EXPECT_EQ(s->enabled, c.enabled);
    EXPECT_EQ(s->visible, c.visible);
    EXPECT_EQ(s->check, c.check);
  }
}

// The program's images on screen: the picture control's at its own size over the
// dialog's background, the tree's through its image list with the mask colour
// left out.
TEST_F(WindowTest, PicturesAndTreeImagesShowTheProgramsImages) {
  const Rgb red{200, 20, 20}, green{20, 160, 40}, white{255, 255, 255};
  RgbImage logo(6, 4, red);
  set_->add_image(200, logo);
  for (int number : {300, 301}) {
    RgbImage icon(16, 16, white);
    icon.mask = white;
    for (int y = 4; y < 12; ++y)
      for (int x = 4; x < 12; ++x) icon.at(x, y) = green;
    set_->add_image(number, icon);
  }
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  shown(d);
  const Rect picture = ui_->pixel_rect(d, kLogo).value();
  const Rect tree = ui_->pixel_rect(d, kTree).value();
  auto count = [](const RgbImage& shot, const Rect& r, Rgb colour) {
    int n = 0;
    for (int y = r.y; y < std::min(r.y + r.cy, shot.height); ++y)
      for (int x = r.x; x < std::min(r.x + r.cx, shot.width); ++x) n += shot.at(x, y) == colour;
    return n;
  };
  std::optional<RgbImage> shot;
  ui_->run_until([&] { return (shot = ui_->capture(d)) && count(*shot, tree, green) > 0; }, 10000);
  ASSERT_TRUE(shot.has_value());
  EXPECT_EQ(count(*shot, picture, red), 6 * 4);  // at its own size, not stretched
  EXPECT_GE(count(*shot, tree, green), 64);      // an item's image
  d.destroy();
}

// A push button's picture: set while the dialog initialises or once it shows,
// beside the caption with the mask colour left out, greyed while the button is
// disabled, gone for a number the program has no image for.
TEST_F(WindowTest, PushButtonsShowThePictureOfTheirNumber) {
  const Rgb blue{20, 60, 200}, magenta{255, 0, 255};
  RgbImage block(16, 16, magenta);
  block.mask = magenta;
  for (int y = 3; y < 13; ++y)
    for (int x = 3; x < 13; ++x) block.at(x, y) = blue;
  set_->add_image(400, block);
  struct PictureDialog : SampleDialog {
    using SampleDialog::SampleDialog;
    bool on_init_dialog() override {
      SampleDialog::on_init_dialog();
      set_image(kMore, 400);
      return true;
    }
  };
  PictureDialog d(*ui_);
  ASSERT_TRUE(d.create());
  shown(d);
  d.set_image(IDCANCEL_BUTTON, 400);
  std::optional<RgbImage> shot;
  // The points of control `id` that show `colour`.
  auto where = [&](int id, Rgb colour) {
    const Rect r = ui_->pixel_rect(d, id).value();
    std::vector<std::pair<int, int>> points;
    for (int y = r.y; shot && y < std::min(r.y + r.cy, shot->height); ++y)
      for (int x = r.x; x < std::min(r.x + r.cx, shot->width); ++x)
        if (shot->at(x, y) == colour) points.emplace_back(x, y);
    return points;
  };
  auto showing = [&](auto done) {
    return ui_->run_until([&] { return (shot = ui_->capture(d)) && done(); }, 10000);
  };
  EXPECT_TRUE(showing([&] { return where(kMore, blue).size() == 100 && where(IDCANCEL_BUTTON, blue).size() == 100; }));
  EXPECT_TRUE(where(kMore, magenta).empty());
  EXPECT_EQ(ui_->shown(d, kMore)->text, "More");  // the caption stays beside it
  capture(d, UI_ARTIFACT_DIR, "button_pictures.png");

  // A button too narrow for both shows the picture without its caption.
  d.enable(IDOK_BUTTON, true);
  d.move(IDOK_BUTTON, {196, 158, 16, 14});
  d.set_image(IDOK_BUTTON, 400);
  auto dark = [&](int id) {  // the caption's pixels
    const Rect r = ui_->pixel_rect(d, id).value();
    int n = 0;
    for (int y = r.y; shot && y < std::min(r.y + r.cy, shot->height); ++y)
      for (int x = r.x; x < std::min(r.x + r.cx, shot->width); ++x) {
        const Rgb px = shot->at(x, y);
        n += std::max({px.r, px.g, px.b}) < 110;
      }
    return n;
  };
  EXPECT_TRUE(showing([&] { return where(IDOK_BUTTON, blue).size() == 100; }));
  EXPECT_EQ(dark(IDOK_BUTTON), 0);
  EXPECT_GT(dark(kMore), 0);

  // Disabled: the same pixels in one grey, unlike the face around them.
  const auto image_points = where(kMore, blue);
  ASSERT_FALSE(image_points.empty());
  d.enable(kMore, false);
  ASSERT_TRUE(showing([&] { return where(kMore, blue).empty(); }));
  // Each point grey (the theme may blend it with the face), darker than the
  // face just outside the picture.
  const auto [x0, y0] = image_points.front();
  const Rgb face = shot->at(x0 - 1, y0 - 1);
  for (const auto& [x, y] : image_points) {
    const Rgb px = shot->at(x, y);
    const auto [lo, hi] = std::minmax({px.r, px.g, px.b});
    EXPECT_LE(hi - lo, 6) << x << "," << y;
    EXPECT_LE(px.g + 16, face.g) << x << "," << y;
  }

  // A number without an image takes the picture away.
  d.set_image(IDCANCEL_BUTTON, 401);
  EXPECT_TRUE(showing([&] { return where(IDCANCEL_BUTTON, blue).empty(); }));
  EXPECT_EQ(ui_->shown(d, IDCANCEL_BUTTON)->text, "Cancel");
  settle();
  auto centre = ui_->screen_centre(d, IDCANCEL_BUTTON);  // and still takes clicks
  ASSERT_TRUE(centre.has_value());
  ASSERT_TRUE(ui_->click_at(centre->first, centre->second));
  EXPECT_TRUE(ui_->run_until([&] { return d.ended(); }, 10000));
  EXPECT_EQ(d.result(), IDCANCEL_BUTTON);
  d.destroy();
}

TEST_F(WindowTest, ClickInTheRealWindowReachesTheHandler) {
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  shown(d);
  ASSERT_FALSE(d.enabled(kCount));
  auto centre = ui_->screen_centre(d, kVerbose);
  ASSERT_TRUE(centre.has_value());
  ASSERT_TRUE(ui_->click_at(centre->first, centre->second));
  EXPECT_TRUE(ui_->run_until([&] { return d.check(kVerbose) == 1; }, 10000));
  EXPECT_NE(std::find(d.log.begin(), d.log.end(), "click 1005"), d.log.end());
  EXPECT_TRUE(d.enabled(kCount));  // the same handler as headless
  // The up-down drawn by the back end steps the buddy through the same path.
  auto spin = ui_->screen_centre(d, kCountSpin);
  ASSERT_TRUE(spin.has_value());
  ASSERT_TRUE(ui_->click_at(spin->first, spin->second - 2));
  EXPECT_TRUE(ui_->run_until([&] { return d.text(kCount) == "2"; }, 10000)) << d.text(kCount);
}

// A folder choice started from a Windows path opens at that folder (or the
// deepest part of it that exists) and answers in Windows form; Enter, pressed
// as a user does, takes the folder it opened at.
TEST_F(WindowTest, FolderChoiceShowsAndAnswersWindowsPaths) {
  platform::TestRoot root;
  ASSERT_EQ(platform::create_directories("C:\\ProgramData\\Orvanta\\Logs"), 0u);
  ASSERT_EQ(platform::create_directories("D:\\Data"), 0u);
  struct Case {
    const char* start;
    const char* answer;
  };
  for (const Case c : {Case{"C:\\programdata\\orvanta\\logs", "C:\\ProgramData\\Orvanta\\Logs"},
                       Case{"C:\\ProgramData\\Orvanta\\Gone\\Deeper", "C:\\ProgramData\\Orvanta"},
                       Case{"D:\\Data", "D:\\Data"}}) {
    SCOPED_TRACE(c.start);
    // A dialog without a default button: an Enter that comes early does nothing.
    Dialog d(*ui_, kAdvancedPage);
    ASSERT_TRUE(d.create());
    shown(d);
    std::optional<std::optional<std::string>> answer;
    d.on(EventKind::Timer, 2, [] { ui_->press_key(0x0D); });
    d.on(EventKind::Timer, 1, [&] {
      d.kill_timer(1);
      d.set_timer(2, 200);  // Enter until the choice is answered
      answer = d.browse_for_folder("Pick", c.start);
      d.kill_timer(2);
    });
    d.set_timer(1, 10);
    ASSERT_TRUE(ui_->run_until([&] { return answer.has_value(); }, 20000));
    EXPECT_EQ(*answer, std::optional<std::string>(c.answer));
    d.destroy();
    settle();
  }
}

// Keys pressed through the X server reach the focused control as a key-down
// before the character it types, whatever its kind; in a one-line edit the
// arrow keys stay with the edit and the focus stays where it is.
TEST_F(WindowTest, KeysReachTheFocusedControlAsKeyDownThenCharacter) {
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  std::vector<std::string> seen;
  for (int id : {kName, kVerbose, kPorts, kLevel})
    d.on(EventKind::KeyDown, id, [&seen, id](const Event& e) {
      seen.push_back("key " + std::to_string(e.key) + " at " + std::to_string(id));
    });
  d.on(EventKind::Char, kName, [&seen](const Event& e) { seen.push_back(std::string("char ") + e.ch); });
  shown(d);
  constexpr int kF2 = 0x71, kUp = 0x26, kDown = 0x28;
  for (int id : {kName, kVerbose, kPorts, kLevel}) {
    SCOPED_TRACE(id);
    seen.clear();
    const auto centre = ui_->screen_centre(d, id);
    ASSERT_TRUE(centre.has_value());
    ASSERT_TRUE(ui_->click_at(centre->first, centre->second));
    ASSERT_TRUE(ui_->run_until([&] { return d.focus() == id; }, 10000)) << "the focus is on " << d.focus();
    ASSERT_TRUE(ui_->press_key(kF2));
    const std::string want = "key " + std::to_string(kF2) + " at " + std::to_string(id);
    EXPECT_TRUE(ui_->run_until([&] { return !seen.empty() && seen.back() == want; }, 10000))
        << (seen.empty() ? "nothing" : seen.back());
  }
  const auto name = ui_->screen_centre(d, kName);
  ASSERT_TRUE(ui_->click_at(name->first, name->second));
  ASSERT_TRUE(ui_->run_until([&] { return d.focus() == kName; }, 10000));
  seen.clear();
  for (int key : {kUp, kUp, kDown, int('X')}) ASSERT_TRUE(ui_->press_key(key));
  ASSERT_TRUE(ui_->run_until([&] { return seen.size() >= 5; }, 10000)) << seen.size();
  const std::string at = " at " + std::to_string(kName);
  EXPECT_EQ(seen, (std::vector<std::string>{"key 38" + at, "key 38" + at, "key 40" + at, "key 88" + at, "char x"}));
  EXPECT_EQ(d.focus(), kName);
  EXPECT_EQ(d.text(kName), "x");  // the X key without Shift
}

// A message box wraps a long text to a readable width and grows in height for
// it, a word longer than a line (a path) included, and the toolkit warns about
// nothing. The box is found, measured and closed as another program would.
TEST_F(WindowTest, MessageBoxWrapsItsTextAndGrowsInHeight) {
  const std::string path = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\logs\\" + std::string(60, 'x') + "\\";
  const struct {
    const char* caption;
    std::string text;
    bool long_text;
  } boxes[] = {
      {"Short", "Done.", false},
      {"Folder", "Error opening folder " + path + "\n\nThe folder may have been moved or deleted. Check the " +
                     "log folder setting and the rights of the user on that folder, then try again.", true},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.caption);
    uitest::StderrCapture errors;
    int width = 0, height = 0;
    std::thread user([&] {
      const unsigned long window = uitest::find_window(box.caption, 10000);
      if (!window) return;
      if (const auto shot = uitest::capture_window(window)) {
        width = shot->width;
        height = shot->height;
        std::filesystem::create_directories(UI_ARTIFACT_DIR);
        save_png(*shot, std::string(UI_ARTIFACT_DIR) + "/message_box_" + box.caption + ".png");
      }
      uitest::close_window(window);
    });
    ui_->message_box(nullptr, box.text, box.caption, platform::MB_OK | platform::MB_ICONERROR);
    user.join();
    ASSERT_GT(width, 0) << "no box appeared";
    EXPECT_LE(width, 640);
    if (box.long_text) {
      EXPECT_GT(height, 6 * 14) << "the text takes several lines";
    }
    settle();
    EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
  }
}

TEST_F(WindowTest, MessagesPostedFromAnotherThreadArriveThroughTheLoop) {
  SampleDialog d(*ui_);
  ASSERT_TRUE(d.create());
  std::thread t([&] { d.post_message(kStatusMessage, 5); });
  t.join();
  EXPECT_TRUE(ui_->run_until([&] { return d.text(kStatus) == "message 5"; }, 10000));
}

TEST_F(WindowTest, SheetShowsItsPagesAndButtons) {
  GeneralPage general(*ui_);
  AdvancedPage advanced(*ui_);
  PropertySheet sheet(*ui_, "Settings");
  sheet.add_page(general);
  sheet.add_page(advanced);
  ASSERT_TRUE(sheet.create());
  shown(sheet);
  uitest::expect_template_rects(*ui_, sheet, uitest::Controls::All);
  uitest::expect_template_rects(*ui_, general, uitest::Controls::All);
  ASSERT_TRUE(sheet.set_active_page(1));
  EXPECT_EQ(advanced.activations, 1);
  uitest::expect_template_rects(*ui_, advanced, uitest::Controls::All);
  ASSERT_TRUE(sheet.set_active_page(0));
  general.input_text(kPageName, "Lumo");
  EXPECT_TRUE(sheet.enabled(ID_APPLY_NOW));
  capture(sheet, UI_ARTIFACT_DIR, "sample_sheet.png");
}

TEST(OpenUi, HeadlessWhenAskedOrWithoutDisplay) {
  TemplateSet set = templates();
  EXPECT_TRUE(open_ui(set, true)->headless());
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_TRUE(open_ui(set)->headless());
  setenv("DISPLAY", ":0", 1);
  setenv("ORVANTA_UI", "headless", 1);
  EXPECT_TRUE(open_ui(set)->headless());
  unsetenv("ORVANTA_UI");
  if (display)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace

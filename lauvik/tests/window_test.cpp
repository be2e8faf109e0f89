// The menu in a real window on a private X server: the background picture and,
// once a product is chosen, its preview show in the window's pixels; the capture
// is kept as a build artifact.
#include <gtest/gtest.h>

#include <optional>

#include "forms/lauvik_forms.h"
#include "medium.h"
#include "platform/ui/window_ui.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"

namespace {

using namespace lauvik_test;
using platform::ui::Rect;

constexpr Rgb kMagenta{200, 0, 200};

class LauvikWindowTest : public uitest::WindowSuiteOn<Medium> {
 protected:
  static void SetUpTestSuite() { open_ui(lauvik::LauvikTemplates()); }
};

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

}  // namespace

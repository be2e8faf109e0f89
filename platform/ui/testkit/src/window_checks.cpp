/*
 * Checks a shown dialog by what the back end reports: one function saves its pixels and reads the
 * file's signature back, the other compares control rectangles with the template's, converted to
 * pixels by the same back end. Failures are reported through gtest. A failed ASSERT leaves only
 * the function it is in, so the calling test goes on unless it looks for a fatal failure.
 */
#include "uitest/window_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace uitest {

namespace {
// The kinds the back end widens when their caption needs more room.
bool captioned(platform::ui::ControlKind kind) {
  using platform::ui::ControlKind;
  return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton || kind == ControlKind::PushButton ||
         kind == ControlKind::Static;
}
}  // namespace

void save_capture(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // With the older file gone, the signature read below can only come from this save.
  std::filesystem::remove(path);
  ASSERT_TRUE(ui.save_png(dialog, path)) << path;
  std::ifstream in(path, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
}

void expect_template_rects(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, Controls which) {
  for (const platform::ui::ControlTemplate& c : dialog.layout().controls) {
    if (which == Controls::Shown && !dialog.visible(c.id)) continue;
    SCOPED_TRACE(std::to_string(c.id) + " " + platform::ui::kind_name(c.kind));
    const auto got = ui.pixel_rect(dialog, c.id);
    ASSERT_TRUE(got.has_value());
    const platform::ui::Rect want = ui.to_pixels(dialog, c.rect);
    EXPECT_EQ(got->y, want.y);
    // For example, a wanted x 10, cx 50 accepts x 8, cx 60, since 8 <= 10 and 68 >= 60.
    if (captioned(c.kind) && got->cx > want.cx) {
      // Widened for its caption: around the template's place, never narrower.
      EXPECT_LE(got->x, want.x);
      EXPECT_GE(got->x + got->cx, want.x + want.cx);
    } else {
      EXPECT_EQ(got->x, want.x);
      EXPECT_EQ(got->cx, want.cx);
    }
    if (c.kind != platform::ui::ControlKind::DropDownList) {  // the closed height is the toolkit's
      EXPECT_EQ(got->cy, want.cy);
    }
  }
}

}  // namespace uitest

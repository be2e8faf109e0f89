// Transparent and disabled painting on small fixtures.
#include <gtest/gtest.h>

#include "platform/ui/headless_ui.h"
#include "sheet/bitmap_paint.h"
#include "sheet/clumo_bitmap.h"

namespace {

constexpr Rgb kBackground{10, 20, 30}, kBlack{0, 0, 0}, kGrey{211, 211, 211}, kBlue{0, 0, 200};

TEST(BitmapPaint, MagentaShowsTheBackground) {
  RgbImage dest(4, 3, kBackground);
  RgbImage bitmap(2, 2, kTransparentColour);
  bitmap.at(1, 0) = kBlue;
  bitmap.at(0, 1) = kBlack;
  DrawTransparentBitmap(dest, bitmap, 1, 1, kTransparentColour, false);
  EXPECT_EQ(dest.at(1, 1), kBackground);
  EXPECT_EQ(dest.at(2, 1), kBlue);
  EXPECT_EQ(dest.at(1, 2), kBlack);
  EXPECT_EQ(dest.at(2, 2), kBackground);
  EXPECT_EQ(dest.at(0, 0), kBackground);
  // Drawn at its own size, cut at the destination's edge.
  DrawTransparentBitmap(dest, bitmap, 3, 2, kTransparentColour, false);
  EXPECT_EQ(dest.at(3, 2), kBackground);
}

TEST(BitmapPaint, DisabledShowsDarkOutlinesInShadowWithHighlightBelowRight) {
  const ButtonColours colours;
  RgbImage dest(4, 4, colours.face);
  RgbImage bitmap(4, 4, kGrey);  // a light grey: vanishes
  bitmap.at(1, 1) = kBlue;       // dark
  bitmap.at(2, 1) = kBlack;      // dark
  bitmap.at(0, 3) = Rgb{255, 154, 156};
  DrawTransparentBitmap(dest, bitmap, 0, 0, kTransparentColour, true, colours);
  EXPECT_EQ(dest.at(1, 1), colours.shadow);
  EXPECT_EQ(dest.at(2, 1), colours.shadow);  // shadow wins over the highlight of (1,1)
  EXPECT_EQ(dest.at(2, 2), colours.highlight);
  EXPECT_EQ(dest.at(3, 2), colours.highlight);
  EXPECT_EQ(dest.at(0, 0), colours.face);
  EXPECT_EQ(dest.at(0, 3), colours.face);
  EXPECT_EQ(dest.at(3, 3), colours.face);
}

// A picture control painted through ClumoBitmap: the bitmap of its number at its
// own size, magenta left to the background; nothing for an unknown number.
TEST(BitmapPaint, PictureControlPaintsItsBitmap) {
  platform::ui::TemplateSet templates;
  platform::ui::DialogTemplate t;
  t.id = 1;
  t.rect = {0, 0, 50, 50};
  t.controls.push_back({7, platform::ui::ControlKind::Picture, "", {0, 0, 20, 20}});
  templates.add(t);
  RgbImage bitmap(2, 1, kTransparentColour);
  bitmap.at(1, 0) = kBlack;
  templates.add_image(300, bitmap);
  platform::ui::HeadlessUi ui(templates);
  platform::ui::Dialog dialog(ui, 1);
  ASSERT_TRUE(dialog.create());
  ClumoBitmap picture;
  picture.SubclassPicture(dialog, 7, 300);
  const platform::ui::Painter* painter = dialog.painter(7);
  ASSERT_NE(painter, nullptr);
  RgbImage shown = (*painter)({3, 2, kBackground, true});
  EXPECT_EQ(shown.at(0, 0), kBackground);
  EXPECT_EQ(shown.at(1, 0), kBlack);
  EXPECT_EQ(shown.at(2, 0), kBackground);
  EXPECT_EQ(shown.at(1, 1), kBackground);
  // Disabled: the dark pixel in shadow on the face colour.
  const ButtonColours colours;
  shown = (*painter)({3, 2, colours.face, false});
  EXPECT_EQ(shown.at(1, 0), colours.shadow);
  EXPECT_EQ(shown.at(0, 0), colours.face);
  picture.m_nResourceId = 301;
  shown = (*painter)({3, 2, kBackground, true});
  EXPECT_EQ(shown.pixels, std::vector<Rgb>(6, kBackground));
}

}  // namespace

// Transparent and disabled painting on small fixtures.
#include <gtest/gtest.h>

#include "sheet/bitmap_paint.h"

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

}  // namespace

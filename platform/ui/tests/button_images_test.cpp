// Push button pictures without a display: which image a number gives, and the
// greyed form a disabled button shows.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/button_images.h"

using namespace platform::ui;

namespace {

int drawn(const RgbImage& image) {
  return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                        [&](const Rgb& px) { return !image.mask || px != *image.mask; }));
}

TEST(ButtonImages, ProgramImageElseSystemBitmapElseNothing) {
  TemplateSet set;
  RgbImage own(4, 4, Rgb{10, 20, 30});
  set.add_image(7, own);
  EXPECT_EQ(button_image(set, 7)->pixels, own.pixels);
  EXPECT_FALSE(button_image(set, 8).has_value());
  EXPECT_FALSE(button_image(set, 0).has_value());
  for (int number : {OBM_CHECK, OBM_SIZE}) {
    SCOPED_TRACE(number);
    const std::optional<RgbImage> system = button_image(set, number);
    ASSERT_TRUE(system.has_value());
    ASSERT_TRUE(system->mask.has_value());  // drawn over the button face
    EXPECT_GT(drawn(*system), 10);
    EXPECT_LT(drawn(*system), system->width * system->height / 2);
  }
  EXPECT_NE(button_image(set, OBM_CHECK)->pixels, button_image(set, OBM_SIZE)->pixels);
  // A program's own image of a system number is the one shown.
  set.add_image(OBM_CHECK, own);
  EXPECT_EQ(button_image(set, OBM_CHECK)->pixels, own.pixels);
}

TEST(ButtonImages, GreyedKeepsTheMaskAndNeverTurnsIntoIt) {
  const Rgb mask{192, 192, 192};
  RgbImage image(4, 1);
  image.mask = mask;
  image.at(0, 0) = mask;
  image.at(1, 0) = Rgb{0, 0, 255};
  image.at(2, 0) = Rgb{128, 128, 128};  // would grey to the mask colour
  image.at(3, 0) = Rgb{255, 255, 255};
  const RgbImage out = greyed(image);
  EXPECT_EQ(out.mask, image.mask);
  EXPECT_EQ(out.at(0, 0), mask);
  for (int x = 1; x < 4; ++x) {
    SCOPED_TRACE(x);
    const Rgb px = out.at(x, 0);
    EXPECT_TRUE(px.r == px.g && px.g == px.b);
    EXPECT_NE(px, mask);
  }
  EXPECT_LT(out.at(1, 0).r, out.at(3, 0).r);  // darker stays darker
}

}  // namespace

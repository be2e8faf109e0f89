// Push button pictures (see button_images.h): the lookup, the system bitmaps
// drawn here and the greyed form.
#include "platform/ui/button_images.h"

namespace platform::ui {

namespace {

constexpr Rgb kMask{255, 0, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kShadow{128, 128, 128};
constexpr Rgb kHighlight{255, 255, 255};

RgbImage blank(int size) {
  RgbImage image(size, size, kMask);
  image.mask = kMask;
  return image;
}

// A check mark in 13 x 13 pixels: a short stroke down to the right, then a long
// one up to the right, each three pixels thick.
RgbImage check_mark() {
  RgbImage image = blank(13);
  auto stroke = [&image](int x, int y) {
    for (int dy = 0; dy < 3; ++dy) image.at(x, y + dy) = kInk;
  };
  for (int i = 0; i < 4; ++i) stroke(2 + i, 5 + i);
  for (int i = 0; i < 6; ++i) stroke(6 + i, 7 - i);
  return image;
}

// A size grip in 13 x 13 pixels: three diagonal ridges in the lower right
// corner, each a shadow line with a highlight line above it.
RgbImage size_grip() {
  RgbImage image = blank(13);
  for (int ridge = 0; ridge < 3; ++ridge) {
    const int start = 1 + ridge * 4;  // the ridge runs from (12, start) to (start, 12)
    for (int x = start; x < 13; ++x) {
      const int y = 12 - (x - start);
      image.at(x, y) = kShadow;
      if (y > 0 && x + 1 < 13) image.at(x + 1, y) = kShadow;
      if (y > 0) image.at(x, y - 1) = kHighlight;
    }
  }
  return image;
}

}  // namespace

std::optional<RgbImage> button_image(const TemplateSet& templates, int number) {
  if (const RgbImage* image = templates.find_image(number)) return *image;
  switch (number) {
    case OBM_CHECK: return check_mark();
    case OBM_SIZE: return size_grip();
    default: return std::nullopt;
  }
}

RgbImage greyed(const RgbImage& image) {
  RgbImage out = image;
  for (Rgb& px : out.pixels) {
    if (image.mask && px == *image.mask) continue;
    const int brightness = (px.r * 30 + px.g * 59 + px.b * 11) / 100;
    auto level = static_cast<std::uint8_t>(128 + brightness / 2);
    Rgb grey{level, level, level};
    // A grey that happens to be the mask colour would vanish.
    if (image.mask && grey == *image.mask) grey.r = grey.g = grey.b = static_cast<std::uint8_t>(level - 1);
    px = grey;
  }
  return out;
}

}  // namespace platform::ui

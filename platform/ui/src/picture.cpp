// Drawing into RGB images.
#include "platform/ui/picture.h"

#include <algorithm>

namespace platform::ui {

// Fills rectangles clipped to the image, so they may start or end outside it, and scales images by
// copying the nearest source pixel at or before each scaled position.
void fill_rect(RgbImage& image, int x, int y, int cx, int cy, Rgb colour) {
  const int right = std::min(x + cx, image.width), bottom = std::min(y + cy, image.height);
  for (int py = std::max(y, 0); py < bottom; ++py)
    for (int px = std::max(x, 0); px < right; ++px) image.at(px, py) = colour;
}

RgbImage stretched(const RgbImage& image, int width, int height) {
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return {};
  RgbImage out(width, height);
  out.mask = image.mask;
  for (int y = 0; y < height; ++y) {
    // Going from 2 rows to 4 reads rows 0, 0, 1, 1. The product is widened so that large images do
    // not overflow int.
    const int sy = static_cast<int>(static_cast<long long>(y) * image.height / height);
    for (int x = 0; x < width; ++x)
      out.at(x, y) = image.at(static_cast<int>(static_cast<long long>(x) * image.width / width), sy);
  }
  return out;
}

}  // namespace platform::ui

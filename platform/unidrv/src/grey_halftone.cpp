// Grey values to printed dots. The threshold suits line art and text: a dot
// wherever the grey is darker than the middle. Error diffusion (Floyd-Steinberg,
// serpentine rows) suits photographs: each dot's rounding error is passed on to
// its neighbours, so an area's share of dots follows its grey.
#include <algorithm>
#include <vector>

#include "platform/label_image_reader.h"

namespace platform {
namespace {

constexpr int kMiddle = 128;

}  // namespace

LabelBitmap halftone_grey(const std::uint8_t* grey, std::size_t width, std::size_t height, Halftone halftone) {
  LabelBitmap bitmap(width, height);
  if (halftone == Halftone::kThreshold) {
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* src = grey + y * width;
      for (std::size_t x = 0; x < width; ++x) {
        if (src[x] < kMiddle) bitmap.set_black(x, y);
      }
    }
    return bitmap;
  }
  // Errors in sixteenths, kept for this row and the next (one spare cell each side).
  std::vector<int> here(width + 2, 0), next(width + 2, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* src = grey + y * width;
    const bool right_to_left = y % 2 == 1;
    for (std::size_t i = 0; i < width; ++i) {
      const std::size_t x = right_to_left ? width - 1 - i : i;
      const std::size_t c = x + 1;  // the cell of x
      const int value = src[x] + here[c] / 16;
      const bool dot = value < kMiddle;
      if (dot) bitmap.set_black(x, y);
      const int error = value - (dot ? 0 : 255);
      const std::size_t ahead = right_to_left ? c - 1 : c + 1;
      const std::size_t behind = right_to_left ? c + 1 : c - 1;
      here[ahead] += error * 7;
      next[behind] += error * 3;
      next[c] += error * 5;
      next[ahead] += error * 1;
    }
    here.swap(next);
    std::fill(next.begin(), next.end(), 0);
  }
  return bitmap;
}

}  // namespace platform

// The 408 x 300 dot test label and its PNG file: blank bands at the top, in the
// middle and at the bottom, full black lines, single dots at either edge, and a
// pattern that gives every byte value somewhere.
#pragma once
#include <png.h>

#include <string>
#include <vector>

#include "platform/label_bitmap.h"

namespace unidrv_test {

inline platform::LabelBitmap test_label() {
  platform::LabelBitmap image(408, 300);
  for (std::size_t y = 10; y < 295; ++y) {
    if (y >= 100 && y < 120) continue;
    for (std::size_t x = 0; x < 408; ++x) {
      const bool black = y % 50 == 0 || (y == 11 && x == 0) || (y == 12 && x == 407) || ((x * 7 + y * y) % 11 < 3);
      if (black) image.set_black(x, y);
    }
  }
  return image;
}

// Writes `image` as an 8-bit grey PNG (dark where black); false on failure.
inline bool write_png(const std::string& path, const platform::LabelBitmap& image) {
  std::vector<png_byte> grey(image.width() * image.height());
  for (std::size_t y = 0; y < image.height(); ++y) {
    for (std::size_t x = 0; x < image.width(); ++x) grey[y * image.width() + x] = image.black(x, y) ? 20 : 235;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width());
  png.height = static_cast<png_uint_32>(image.height());
  png.format = PNG_FORMAT_GRAY;
  return png_image_write_to_file(&png, path.c_str(), 0, grey.data(), 0, nullptr) != 0;
}

}  // namespace unidrv_test

/*
 * Tests a row or the whole bitmap for dots: every byte must be zero, padding past the width
 * included.
 */
#include "platform/label_bitmap.h"

#include <algorithm>

namespace platform {

bool LabelBitmap::row_blank(std::size_t y) const {
  const std::uint8_t* r = row(y);
  return std::all_of(r, r + stride_, [](std::uint8_t b) { return b == 0; });
}

bool LabelBitmap::blank() const {
  return std::all_of(bits_.begin(), bits_.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace platform

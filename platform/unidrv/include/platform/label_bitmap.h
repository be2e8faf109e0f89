// A 1-bit label image: rows of packed bits, bit 7 of a byte the leftmost of its
// eight dots, a set bit a printed (black) dot; rows padded to whole bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

class LabelBitmap {
 public:
  LabelBitmap() = default;
  LabelBitmap(std::size_t width, std::size_t height)
      : width_(width), height_(height), stride_((width + 7) / 8), bits_(stride_ * height, 0) {}

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t stride() const { return stride_; }

  bool black(std::size_t x, std::size_t y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
  void set_black(std::size_t x, std::size_t y) { row(y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }

  std::uint8_t* row(std::size_t y) { return bits_.data() + y * stride_; }
  const std::uint8_t* row(std::size_t y) const { return bits_.data() + y * stride_; }
  bool row_blank(std::size_t y) const;
  bool blank() const;  // no printed dot at all

  bool operator==(const LabelBitmap&) const = default;

 private:
  std::size_t width_ = 0;
  std::size_t height_ = 0;
  std::size_t stride_ = 0;
  std::vector<std::uint8_t> bits_;
};

}  // namespace platform

// PBM label images: P1 (dots as the characters 0 and 1) and P4 (packed bits, the
// same layout as LabelBitmap). A 1 is a printed dot in both.
#include <cctype>

#include "image_formats.h"

namespace platform::unidrv {
namespace {

class PbmScanner {
 public:
  explicit PbmScanner(const std::string& bytes) : s_(bytes) {}

  // Skips whitespace and comments, then reads a decimal number; false when none.
  bool number(std::size_t* value) {
    skip_space();
    if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) return false;
    std::size_t v = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      if (v > 100000000) return false;  // far beyond any label; keeps the product below in range
      v = v * 10 + static_cast<std::size_t>(s_[pos_++] - '0');
    }
    *value = v;
    return true;
  }
  void skip_space() {
    while (pos_ < s_.size()) {
      if (s_[pos_] == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        ++pos_;
      } else {
        break;
      }
    }
  }
  // The one whitespace byte that ends the header of a raw image.
  bool header_end() {
    if (pos_ >= s_.size() || !std::isspace(static_cast<unsigned char>(s_[pos_]))) return false;
    ++pos_;
    return true;
  }
  std::size_t pos() const { return pos_; }
  void advance(std::size_t n) { pos_ += n; }
  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

 private:
  const std::string& s_;
  std::size_t pos_ = 2;  // after the magic number
};

}  // namespace

bool looks_like_pbm(const std::string& bytes) {
  return bytes.size() >= 3 && bytes[0] == 'P' && (bytes[1] == '1' || bytes[1] == '4') &&
         std::isspace(static_cast<unsigned char>(bytes[2]));
}

std::optional<LabelBitmap> decode_pbm(const std::string& bytes, const ImageLimits& limits, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  PbmScanner scan(bytes);
  std::size_t width = 0, height = 0;
  if (!scan.number(&width) || !scan.number(&height)) return fail("damaged PBM image (no valid size in its header)");
  std::string too_big = size_error(width, height, limits);
  if (!too_big.empty()) return fail(too_big);

  LabelBitmap bitmap(width, height);
  if (bytes[1] == '4') {
    if (!scan.header_end()) return fail("damaged PBM image (no valid size in its header)");
    const std::size_t need = bitmap.stride() * height;
    if (bytes.size() - scan.pos() < need) {
      return fail("truncated PBM image (" + std::to_string(bytes.size() - scan.pos()) + " of " +
                  std::to_string(need) + " bytes of dots)");
    }
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* row = bitmap.row(y);
      for (std::size_t i = 0; i < bitmap.stride(); ++i) row[i] = static_cast<std::uint8_t>(bytes[scan.pos() + i]);
      // Bits past the width are padding; they are never dots.
      if (width % 8) row[bitmap.stride() - 1] &= static_cast<std::uint8_t>(0xFF << (8 - width % 8));
      scan.advance(bitmap.stride());
    }
    return bitmap;
  }
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      scan.skip_space();
      if (scan.at_end()) {
        return fail("truncated PBM image (" + std::to_string(y * width + x) + " of " +
                    std::to_string(width * height) + " dots)");
      }
      char c = scan.peek();
      if (c != '0' && c != '1') return fail(std::string("damaged PBM image (dot character '") + c + "')");
      if (c == '1') bitmap.set_black(x, y);
      scan.advance(1);
    }
  }
  return bitmap;
}

}  // namespace platform::unidrv

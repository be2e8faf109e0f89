// PNG label images through libpng's simplified reader: every colour type and depth
// comes out as 8-bit grey with alpha laid over white, which is then cut at the
// middle grey into printed and blank dots.
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image_formats.h"

namespace platform::unidrv {
namespace {

constexpr std::uint8_t kDarkBelow = 128;

struct PngImage {
  png_image image{};
  PngImage() {
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

std::string damaged(const png_image& image) {
  std::string why = image.message[0] ? image.message : "unknown error";
  return "truncated or damaged PNG image (" + why + ")";
}

}  // namespace

bool looks_like_png(const std::string& bytes) {
  return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
}

std::optional<LabelBitmap> decode_png(const std::string& bytes, const ImageLimits& limits, std::string* error) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size())) {
    if (error) *error = damaged(png.image);
    return std::nullopt;
  }
  std::string too_big = size_error(png.image.width, png.image.height, limits);
  if (!too_big.empty()) {
    if (error) *error = too_big;
    return std::nullopt;
  }
  png.image.format = PNG_FORMAT_GRAY;
  png_color white{255, 255, 255};
  std::vector<std::uint8_t> grey(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, &white, grey.data(), 0, nullptr)) {
    if (error) *error = damaged(png.image);
    return std::nullopt;
  }
  LabelBitmap bitmap(png.image.width, png.image.height);
  const std::size_t row_bytes = PNG_IMAGE_ROW_STRIDE(png.image);
  for (std::size_t y = 0; y < bitmap.height(); ++y) {
    const std::uint8_t* src = grey.data() + y * row_bytes;
    for (std::size_t x = 0; x < bitmap.width(); ++x) {
      if (src[x] < kDarkBelow) bitmap.set_black(x, y);
    }
  }
  return bitmap;
}

}  // namespace platform::unidrv

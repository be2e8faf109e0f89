// PNG label images through libpng's simplified reader: every colour type and depth
// comes out as 8-bit sRGB-encoded RGBA. Its grey is the one an image editor shows
// (the luma of the encoded values, alpha laid over white in them), which the job's
// halftone turns into printed and blank dots.
#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

#include "image_formats.h"

namespace platform::unidrv {
namespace {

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

std::optional<LabelBitmap> decode_png(const std::string& bytes, const ImageLimits& limits, Halftone halftone,
                                      std::string* error) {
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
  png.image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png.image));
  if (!png_image_finish_read(&png.image, nullptr, rgba.data(), 0, nullptr)) {
    if (error) *error = damaged(png.image);
    return std::nullopt;
  }
  const std::size_t pixels = static_cast<std::size_t>(png.image.width) * png.image.height;
  std::vector<std::uint8_t> grey(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba.data() + 4 * i;
    // Luma in 1/10000 (Rec. 709 weights on the encoded values), then over white.
    const std::uint32_t luma = (2126u * p[0] + 7152u * p[1] + 722u * p[2] + 5000u) / 10000u;
    const std::uint32_t alpha = p[3];
    grey[i] = static_cast<std::uint8_t>((luma * alpha + 255u * (255u - alpha) + 127u) / 255u);
  }
  return halftone_grey(grey.data(), png.image.width, png.image.height, halftone);
}

}  // namespace platform::unidrv

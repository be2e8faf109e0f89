// Finds the kind of a label image from its first bytes and hands it to its decoder.
#include "platform/label_image_reader.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "image_formats.h"
#include "platform/files.h"

namespace platform {

namespace unidrv {

std::string size_error(std::size_t width, std::size_t height, const ImageLimits& limits) {
  if (width == 0 || height == 0) return "the image is empty (" + std::to_string(width) + " x " + std::to_string(height) + " dots)";
  if (width <= limits.max_width && height <= limits.max_height) return "";
  return "the image is " + std::to_string(width) + " x " + std::to_string(height) +
         " dots, larger than the largest label (" + std::to_string(limits.max_width) + " x " +
         std::to_string(limits.max_height) + " dots)";
}

}  // namespace unidrv

std::optional<LabelBitmap> decode_label_image(const std::string& bytes, const ImageLimits& limits,
                                              std::string* error, Halftone halftone) {
  if (unidrv::looks_like_png(bytes)) return unidrv::decode_png(bytes, limits, halftone, error);
  if (unidrv::looks_like_pbm(bytes)) return unidrv::decode_pbm(bytes, limits, error);
  if (error) *error = "not a PNG or PBM image";
  return std::nullopt;
}

std::optional<LabelBitmap> read_label_image(const std::string& path, const ImageLimits& limits, std::string* error,
                                            Halftone halftone) {
  const std::string native = to_native_path(path);
  std::error_code ec;
  if (std::filesystem::is_directory(native, ec)) {
    if (error) *error = "is a folder, not an image";
    return std::nullopt;
  }
  // Far above any image of the largest label, even a plain or uncompressed one; a
  // larger file is not read into memory at all.
  constexpr std::uintmax_t kMaxFileBytes = 256u << 20;
  if (auto size = std::filesystem::file_size(native, ec); !ec && size > kMaxFileBytes) {
    if (error) *error = "the file is too large for a label image (" + std::to_string(size) + " bytes)";
    return std::nullopt;
  }
  std::ifstream in(native, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be opened";
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  return decode_label_image(content.str(), limits, error, halftone);
}

}  // namespace platform

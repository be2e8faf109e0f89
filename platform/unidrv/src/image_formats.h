// The decoders behind read_label_image, one per file kind.
#pragma once
#include <optional>
#include <string>

#include "platform/label_image_reader.h"

namespace platform::unidrv {

bool looks_like_png(const std::string& bytes);
bool looks_like_pbm(const std::string& bytes);

std::optional<LabelBitmap> decode_png(const std::string& bytes, const ImageLimits& limits, Halftone halftone,
                                      std::string* error);
std::optional<LabelBitmap> decode_pbm(const std::string& bytes, const ImageLimits& limits, std::string* error);

// The message for an image larger than the limits, or "" when it fits.
std::string size_error(std::size_t width, std::size_t height, const ImageLimits& limits);

}  // namespace platform::unidrv

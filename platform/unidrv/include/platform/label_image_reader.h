// Reading a label image file into a 1-bit LabelBitmap: PNG (any colour type and
// depth; alpha is laid over white; a dot is black where the grey value is below
// the middle) and PBM (P1 plain and P4 raw). A pixel of the file is one dot of the
// printer: label images are made at the printer's resolution.
//
// Every failure answers a message for a person and no bitmap: a file that is not
// one of these images, a truncated or damaged file, and an image whose size
// exceeds the given limits (checked from the header, before any pixel is read).
// A folder, or a file of more than 256 MiB, is refused before it is read.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "platform/label_bitmap.h"

namespace platform {

struct ImageLimits {
  std::size_t max_width = 0;   // dots
  std::size_t max_height = 0;  // dots
};

std::optional<LabelBitmap> read_label_image(const std::string& path, const ImageLimits& limits, std::string* error);

// The same for the bytes of a file already in memory (the kind is found from them).
std::optional<LabelBitmap> decode_label_image(const std::string& bytes, const ImageLimits& limits,
                                              std::string* error);

}  // namespace platform

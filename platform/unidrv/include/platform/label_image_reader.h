// Reading a label image file into a 1-bit LabelBitmap: PNG (any colour type and
// depth) and PBM (P1 plain and P4 raw). A pixel of the file is one dot of the
// printer: label images are made at the printer's resolution.
//
// A PNG pixel's grey is the one an image editor shows: the luma of its encoded
// sRGB values (0.2126 R + 0.7152 G + 0.0722 B), with alpha laid over white in the
// same encoded values. The job's halftone then makes dots of it: a threshold at
// the middle grey (a dot where the grey is below 128; line art, the default), or
// Floyd-Steinberg error diffusion for photographs.
//
// Every failure answers a message for a person and no bitmap: a file that is not
// one of these images, a truncated or damaged file, and an image whose size
// exceeds the given limits (checked from the header, before any pixel is read).
// A folder, or a file of more than 256 MiB, is refused before it is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/label_bitmap.h"

namespace platform {

enum class Halftone { kThreshold, kErrorDiffusion };

struct ImageLimits {
  std::size_t max_width = 0;   // dots
  std::size_t max_height = 0;  // dots
};

std::optional<LabelBitmap> read_label_image(const std::string& path, const ImageLimits& limits, std::string* error,
                                            Halftone halftone = Halftone::kThreshold);

// The same for the bytes of a file already in memory (the kind is found from them).
std::optional<LabelBitmap> decode_label_image(const std::string& bytes, const ImageLimits& limits,
                                              std::string* error, Halftone halftone = Halftone::kThreshold);

// Dots from `width` x `height` grey values (0 black .. 255 white, rows packed).
LabelBitmap halftone_grey(const std::uint8_t* grey, std::size_t width, std::size_t height, Halftone halftone);

}  // namespace platform

// Printed labels as pictures: a label is written as a 1-bit greyscale PNG
// (libpng), one pixel per printed dot position, a printed dot black and the
// rest white, with the head's resolution in the physical-size chunk. The file is
// written under a temporary name and renamed into place, so a reader never sees
// half a picture.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_core.h"

namespace sim {

// A picture as rows of packed dots (bit 7 leftmost, set = printed).
struct LabelPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t dotsPerMetre = 0;  // 0: unknown
  std::vector<Bytes> rows;         // height rows of (width + 7) / 8 bytes
};

// False (with a reason in *error) when the file cannot be written.
bool WriteLabelPng(const std::string& path, const LabelPicture& picture, std::string* error);
// Reads a PNG back as printed dots (any dark pixel counts as printed); nothing
// when the file is no PNG libpng can read.
std::optional<LabelPicture> ReadLabelPng(const std::string& path);

}  // namespace sim

// The sample label the main job prints: lines of text and a barcode-like pattern
// of bars inside a frame, drawn at one dot per printer dot (8 dots a mm), as an
// 8-bit grey picture (0 black, 255 white).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace samplelabel {

struct GreyPicture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> dots;  // row by row, width * height
  bool black(unsigned x, unsigned y) const { return dots[y * width + x] < 128; }
};

struct LabelText {
  std::vector<std::string> lines;  // big text, one line each
  std::string code;                // drawn as bars and, small, as text under them
};

// The picture, or nothing (with a reason in *error) when the text does not fit
// a label of `width` x `height` dots.
std::optional<GreyPicture> DrawSampleLabel(const LabelText& text, unsigned width, unsigned height,
                                           std::string* error);

// Writes the picture as a PNG file (written beside and renamed into place).
bool WritePng(const GreyPicture& picture, const std::string& path, std::string* error);

}  // namespace samplelabel

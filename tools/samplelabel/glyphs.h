// A 5 x 7 dot font for the sample label: capital letters, digits and a few signs.
// Each glyph is seven rows, bit 4 of a row its leftmost dot.
#pragma once
#include <array>
#include <cstdint>

namespace samplelabel {

using Glyph = std::array<std::uint8_t, 7>;

// The glyph of `c` (lower-case letters as capitals); a blank one for characters
// the font does not have.
const Glyph& GlyphOf(char c);

}  // namespace samplelabel

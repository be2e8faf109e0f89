// Raster hex text: every raster byte as two lower-case hexadecimal characters, high
// nibble first, with no separators.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dotforge {

// Writes 2 * n characters for the n bytes at `bytes` into `out` (no terminator).
void to_raster_hex(const std::uint8_t* bytes, std::size_t n, char* out);

}  // namespace dotforge

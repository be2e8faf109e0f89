// The printer's pixel memory (see pixel_memory.h).
#include "sim/pixel_memory.h"

#include <algorithm>

namespace sim {

// Holds the page's pixel rows in a map sorted by row number, storing only rows that were written.
// A missing row reads as blank. Stored rows have RowBytes() bytes, with the bits past the width
// cleared.
PixelMemory::PixelMemory(std::uint32_t widthPixels, std::uint32_t capacityRows)
    : width_(widthPixels), capacity_(capacityRows) {}

void PixelMemory::Resize(std::uint32_t widthPixels, std::uint32_t capacityRows) {
  // Stored rows have the old width's length, which Pixel would index wrongly, so a new width drops
  // them all.
  if (widthPixels != width_) rows_.clear();
  width_ = widthPixels;
  capacity_ = capacityRows;
  rows_.erase(rows_.lower_bound(capacity_), rows_.end());
}

void PixelMemory::Clear() { rows_.clear(); }

bool PixelMemory::WriteLine(std::uint32_t row, const Bytes& bytes) {
  if (row >= capacity_) return false;
  Bytes line(RowBytes(), 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), line.size()), line.begin());
  // With width 12 and a 2-byte row, spare is 4 and the mask 0xF0 keeps the last four real pixels.
  if (const unsigned spare = static_cast<unsigned>(line.size() * 8 - width_); spare && !line.empty()) {
    line.back() &= static_cast<std::uint8_t>(0xFF << spare);
  }
  rows_[row] = std::move(line);
  return true;
}

bool PixelMemory::HasDotsBeyondWidth(const Bytes& bytes) const {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint64_t firstPixel = i * 8;
    if (firstPixel + 8 <= width_) continue;
    // With width 12, byte 1 has 4 pixels inside, so the mask is 0x0F.
    const unsigned inside = firstPixel >= width_ ? 0 : static_cast<unsigned>(width_ - firstPixel);
    const std::uint8_t outside = static_cast<std::uint8_t>(0xFF >> inside);
    if (bytes[i] & outside) return true;
  }
  return false;
}

Bytes PixelMemory::Row(std::uint32_t row) const {
  const auto it = rows_.find(row);
  return it == rows_.end() ? Bytes(RowBytes(), 0) : it->second;
}

bool PixelMemory::Pixel(std::uint32_t x, std::uint32_t row) const {
  if (x >= width_) return false;
  const auto it = rows_.find(row);
  return it != rows_.end() && (it->second[x / 8] & (0x80 >> (x % 8))) != 0;
}

// Blank rows before the last one count: row 9 alone gives 10.
std::uint32_t PixelMemory::UsedRows() const { return rows_.empty() ? 0 : rows_.rbegin()->first + 1; }

}  // namespace sim

// The printer's pixel memory: rows of the printhead's width, row 0 at the top of
// the label, bit 7 of a byte the leftmost of its eight pixels, a set bit a
// printed dot. Rows are kept only once written; an unwritten row is white. The
// memory holds at most `capacityRows` rows (what the printer's memory takes).
//
// Not locked: its owner (the printer model) locks around it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "sim/device_core.h"

namespace sim {

class PixelMemory {
 public:
  PixelMemory(std::uint32_t widthPixels, std::uint32_t capacityRows);

  std::uint32_t WidthPixels() const { return width_; }
  std::size_t RowBytes() const { return (width_ + 7) / 8; }
  std::uint32_t CapacityRows() const { return capacity_; }
  // A new width empties the memory.
  void Resize(std::uint32_t widthPixels, std::uint32_t capacityRows);
  void Clear();

  // Writes one line at `row`: its pixels beyond the memory's width are dropped.
  // False when the row lies beyond the capacity (nothing written) .
  bool WriteLine(std::uint32_t row, const Bytes& bytes);
  // True when `bytes` holds printed dots beyond the memory's width.
  bool HasDotsBeyondWidth(const Bytes& bytes) const;

  // One row, RowBytes() long (white when never written).
  Bytes Row(std::uint32_t row) const;
  bool Pixel(std::uint32_t x, std::uint32_t row) const;
  // The rows up to the last one written (0 when none).
  std::uint32_t UsedRows() const;

 private:
  std::uint32_t width_;
  std::uint32_t capacity_;
  std::map<std::uint32_t, Bytes> rows_;
};

}  // namespace sim

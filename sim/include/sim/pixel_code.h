// The printer's run-length code for page pixels, read as the printer's firmware
// reads it. A block is a sequence of codes; each code byte carries a kind in its
// two high bits and a count from 1 to 63 in its low six bits:
//   literal        count data bytes follow and are copied as they are;
//   0xFF run       count bytes of 0xFF (printed dots);
//   0x00 run       count bytes of 0x00 (white);
//   skipped lines  count whole blank lines.
// Which two-bit value means which kind depends on the prefix set the sender uses:
//   set 0: literal 0xC0, 0xFF run 0x80, 0x00 run 0x40, skipped lines 0x00;
//   set 1: literal 0x00, 0xFF run 0x40, 0x00 run 0x80, skipped lines 0xC0
// (the Lumo 80/160 printers and the labelling machines take set 1, the compact
// printer set 0). Nothing marks the end of a line: the reader knows the line's
// length in bytes, and the codes of a line cover exactly its bytes. Skipped
// lines stand only between lines, and a block ends at a line's end.
//
// The decoder is strict: a count of 0, a literal or run that runs past the end
// of its line or of the block, skipped lines inside a line, or a block that ends
// inside a line make the block malformed, and nothing of it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_core.h"

namespace sim {

// The code byte's high bits for each kind, by prefix set.
struct PixelCodePrefixes {
  std::uint8_t literal;
  std::uint8_t onesRun;
  std::uint8_t zeroRun;
  std::uint8_t skippedLines;
};
// Nothing for a set other than 0 or 1.
const PixelCodePrefixes* PrefixesOf(int prefixSet);

// One decoded line: its row number and exactly `lineBytes` bytes.
struct PixelLine {
  std::uint32_t row = 0;
  Bytes bytes;
};

struct DecodedBlock {
  bool ok = false;
  std::string error;               // why a block is malformed, with the byte offset
  std::vector<PixelLine> lines;    // in row order; blank (skipped) lines are absent
  std::uint32_t nextRow = 0;       // the row after the last line or skipped line
};

// Decodes one block whose first line is `firstRow`, with lines of `lineBytes`
// bytes each (at least 1).
DecodedBlock DecodePixelBlock(const Bytes& block, int prefixSet, std::size_t lineBytes, std::uint32_t firstRow);

}  // namespace sim

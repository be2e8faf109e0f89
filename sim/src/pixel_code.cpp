// The printer's run-length code for page pixels (see pixel_code.h).
#include "sim/pixel_code.h"

namespace sim {

namespace {

// Decodes a block of run-length codes into full pixel lines with their row numbers. The top two
// bits of a code give its kind, as the chosen prefix set defines it, and the low six a count of
// lines or bytes. Decoding stops at the first broken rule and returns only an error; a good block
// also gives the row after it, which can serve as the next block's firstRow.
constexpr PixelCodePrefixes kSet0{0xC0, 0x80, 0x40, 0x00};
constexpr PixelCodePrefixes kSet1{0x00, 0x40, 0x80, 0xC0};
constexpr std::uint8_t kKindBits = 0xC0;
constexpr std::uint8_t kCountBits = 0x3F;

// Starts from a new result, so lines decoded before the error are dropped.
DecodedBlock Malformed(std::size_t at, const std::string& why) {
  DecodedBlock result;
  result.error = why + " at byte " + std::to_string(at);
  return result;
}

}  // namespace

const PixelCodePrefixes* PrefixesOf(int prefixSet) {
  if (prefixSet == 0) return &kSet0;
  if (prefixSet == 1) return &kSet1;
  return nullptr;
}

DecodedBlock DecodePixelBlock(const Bytes& block, int prefixSet, std::size_t lineBytes, std::uint32_t firstRow) {
  const PixelCodePrefixes* prefixes = PrefixesOf(prefixSet);
  if (!prefixes) return Malformed(0, "unknown prefix set");
  if (lineBytes == 0) return Malformed(0, "a line of no bytes");
  DecodedBlock result;
  // 64 bits wide, so that a sum past the last 32-bit row number can be seen instead of wrapping to
  // 0.
  std::uint64_t row = firstRow;
  Bytes line;  // the line being decoded; empty between lines
  std::size_t at = 0;
  while (at < block.size()) {
    const std::size_t codeAt = at;
    const std::uint8_t code = block[at++];
    const std::uint8_t kind = code & kKindBits;
    const std::size_t count = code & kCountBits;
    if (count == 0) return Malformed(codeAt, "a code with count 0");
    if (kind == prefixes->skippedLines) {
      if (!line.empty()) return Malformed(codeAt, "skipped lines inside a line");
      row += count;
      if (row > UINT32_MAX) return Malformed(codeAt, "rows past the last row number");
      continue;
    }
    // Codes may not cross lines: with 4-byte lines and 3 bytes present, a count of 2 is refused.
    if (line.size() + count > lineBytes) return Malformed(codeAt, "a code past the end of its line");
    if (kind == prefixes->literal) {
      if (at + count > block.size()) return Malformed(codeAt, "a literal past the end of the block");
      line.insert(line.end(), block.begin() + static_cast<std::ptrdiff_t>(at),
                  block.begin() + static_cast<std::ptrdiff_t>(at + count));
      at += count;
    } else {
      line.insert(line.end(), count, static_cast<std::uint8_t>(kind == prefixes->onesRun ? 0xFF : 0x00));
    }
    if (line.size() == lineBytes) {
      if (row > UINT32_MAX) return Malformed(codeAt, "rows past the last row number");
      result.lines.push_back({static_cast<std::uint32_t>(row), std::move(line)});
      line.clear();
      ++row;
    }
  }
  if (!line.empty()) return Malformed(block.size(), "the block ends inside a line");
  // A line on row UINT32_MAX passes the check above, but the row after it does not fit nextRow.
  if (row > UINT32_MAX) return Malformed(block.size(), "rows past the last row number");
  result.ok = true;
  result.nextRow = static_cast<std::uint32_t>(row);
  return result;
}

}  // namespace sim

// The printers' run-length code as the simulated printer reads it.
#include <gtest/gtest.h>

#include "sim/pixel_code.h"
#include "sim/telegram_bytes.h"

namespace {

using sim::Bytes;

// Gives hand-coded blocks to DecodePixelBlock with a prefix set, a line width in bytes and a first
// row, then checks the lines, their rows and the next row. A code byte holds its kind in the top
// two bits and a count in the low six.
TEST(PixelCodeTest, TheWorkedLineDecodesInBothPrefixSets) {
  // In set 1, 83 gives three 00, 03 copies 12 FF 34 and 42 gives two FF: 3 + 3 + 2 = 8 bytes.
  const Bytes line = {0x00, 0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFF};
  struct Case {
    int prefixSet;
    Bytes code;
  } cases[] = {
      {1, {0x83, 0x03, 0x12, 0xFF, 0x34, 0x42}},
      {0, {0x43, 0xC3, 0x12, 0xFF, 0x34, 0x82}},
      // Blank lines first (4 and 1), counts split at 63, the line at row 4 + 63 + 1.
      {1, {0xC4, 0xFF, 0xC1, 0x83, 0x03, 0x12, 0xFF, 0x34, 0x42}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sim::ToHex(c.code));
    const auto block = sim::DecodePixelBlock(c.code, c.prefixSet, line.size(), 0);
    ASSERT_TRUE(block.ok) << block.error;
    ASSERT_EQ(block.lines.size(), 1u);
    EXPECT_EQ(block.lines[0].bytes, line);
    const std::uint32_t row = c.code[0] == 0xC4 ? 68 : 0;
    EXPECT_EQ(block.lines[0].row, row);
    EXPECT_EQ(block.nextRow, row + 1);
  }
}

TEST(PixelCodeTest, AMalformedBlockIsRefusedWhole) {
  struct Case {
    const char* name;
    Bytes code;
  } cases[] = {
      {"count 0", {0x84, 0x80}},
      {"literal past the block", {0x83, 0x03, 0x12}},
      {"run past the line", {0x85}},
      {"skipped lines inside a line", {0x82, 0xC1, 0x82}},
      {"block ends inside a line", {0x84, 0x83}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto block = sim::DecodePixelBlock(c.code, 1, 4, 10);
    EXPECT_FALSE(block.ok);
    // Lines are 4 bytes here, so some cases complete a line with 84 before the error; even that
    // line is dropped.
    EXPECT_TRUE(block.lines.empty());
    EXPECT_NE(block.error.find("at byte"), std::string::npos);
  }
  EXPECT_FALSE(sim::DecodePixelBlock({0x81}, 2, 1, 0).ok) << "only prefix sets 0 and 1";
}

TEST(PixelCodeTest, AnEmptyBlockHoldsNoLine) {
  const auto block = sim::DecodePixelBlock({}, 1, 51, 7);
  EXPECT_TRUE(block.ok);
  EXPECT_TRUE(block.lines.empty());
  EXPECT_EQ(block.nextRow, 7u);
}

}  // namespace

// The page image: hexadecimal lines, line order, crop and shift.
#include <gtest/gtest.h>

#include "image/lumo_page_image.h"

namespace {

std::vector<std::uint8_t> entryBytes(const LumoPageImage& image, std::size_t index, unsigned* tag = nullptr) {
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  EXPECT_TRUE(image.getEntry(index, tag, &data, &length));
  return std::vector<std::uint8_t>(data, data + length);
}

using Bytes = std::vector<std::uint8_t>;

}  // namespace

TEST(PageImage, HexLinesDecode) {
  struct Row {
    unsigned width;
    bool even;
    std::string text;
    Bytes bytes;
  };
  const std::vector<Row> rows = {
      {16, false, "0A1b", {0x0A, 0x1B}},
      {16, false, "0a1B", {0x0A, 0x1B}},
      {32, false, "ff", {0xFF, 0, 0, 0}},           // short: zero filled
      {16, false, "0102030405", {0x01, 0x02}},       // long: cut
      {24, false, "1g2z3", {0x10, 0x20, 0x30}},      // non-hex is 0, unpaired is the high nibble
      {40, true, "ffffffffff", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},  // even size: 6 bytes
      {44, false, "ffffffffffff", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},    // width / 8 bytes
  };
  for (const auto& row : rows) {
    LumoPageImage image(row.width, 80, false, row.even);
    image.addPixelLine(0, row.text.data(), row.text.size());
    EXPECT_EQ(entryBytes(image, 0), row.bytes) << row.text;
  }
}

TEST(PageImage, LinesOutOfOrderOrTwiceStaySortedAndUnique) {
  LumoPageImage image(8, 80, false, false);
  for (auto [line, text] : std::vector<std::pair<unsigned, std::string>>{{5, "05"}, {2, "02"}, {9, "09"}, {2, "22"}, {7, "07"}}) {
    image.addPixelLine(line, text.data(), text.size());
  }
  ASSERT_EQ(image.entryCount(), 4u);
  const std::vector<std::pair<unsigned, std::uint8_t>> expected = {{2, 0x22}, {5, 0x05}, {7, 0x07}, {9, 0x09}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    unsigned tag = 0;
    EXPECT_EQ(entryBytes(image, i, &tag), Bytes{expected[i].second});
    EXPECT_EQ(tag, expected[i].first);
  }
  EXPECT_FALSE(image.getEntry(4, nullptr, nullptr, nullptr));
  EXPECT_EQ(image.entryLength(4), 0u);
}

TEST(PageImage, CropAndShift) {
  {
    LumoPageImage image(408, 80, false, false);
    std::string text(102, 'f');
    image.addPixelLine(0, text.data(), text.size());
    ASSERT_TRUE(image.cropBy(5));
    EXPECT_EQ(image.width(), 400u);
    EXPECT_EQ(image.entryLength(0), 50u);
    ASSERT_TRUE(image.cropBy(500));
    EXPECT_EQ(image.width(), 0u);
  }
  struct Row {
    unsigned width;
    bool even;
    std::string text;
    unsigned shift;
    Bytes bytes;
  };
  const std::vector<Row> rows = {
      {16, false, "ff00", 4, {0x0F, 0xF0}},
      {24, false, "ff81", 4, {0x0F, 0xF8, 0x10}},
      {24, false, "ff81", 12, {0x00, 0x0F, 0xF8}},
      {32, false, "a5", 8, {0x00, 0xA5, 0x00, 0x00}},
      {16, false, "ffff", 16, {0x00, 0x00}},
      {8, true, "ff", 3, {0x1F, 0xE0}},  // even-padded line keeps two rows
  };
  for (const auto& row : rows) {
    LumoPageImage image(row.width, 80, false, row.even);
    image.addPixelLine(3, row.text.data(), row.text.size());
    ASSERT_TRUE(image.shiftRight(row.shift));
    EXPECT_EQ(entryBytes(image, 0), row.bytes) << row.text << " >> " << row.shift;
    EXPECT_EQ(image.width(), row.width);
  }
  LumoPageImage empty(16, 80, false, false);
  EXPECT_FALSE(empty.cropBy(1));
  EXPECT_TRUE(empty.shiftRight(1));
  LumoPageImage blocks(16, 80, true, false);
  std::uint8_t b = 1;
  blocks.addBlock(0, &b, 1);
  EXPECT_FALSE(blocks.cropBy(1));
  EXPECT_FALSE(blocks.shiftRight(1));
}

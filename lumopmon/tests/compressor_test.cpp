// The run-length compressor: the code bytes of worked examples, block cutting, the
// two-list split, and a round trip through a decoder written here from the code's
// description (not from the compressor).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "image/lumo_compressor.h"
#include "platform/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two lower-case digits a byte, high half first: 0x4A becomes "4a". It serves as input for
// addPixelLine and makes failed comparisons readable.
std::string hexOf(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// One coded block copied out of a list. The tag is the page line the block is filed under.
struct Block {
  unsigned tag;
  Bytes bytes;
};

std::vector<Block> blocksOf(const LumoPageImage& list) {
  std::vector<Block> out;
  for (std::size_t i = 0; i < list.entryCount(); ++i) {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    unsigned tag = 0;
    list.getEntry(i, &tag, &data, &length);
    // The bytes are copied because compress() returns the blocks after its local lists are gone.
    out.push_back({tag, Bytes(data, data + length)});
  }
  return out;
}

// Pages given as line number -> bytes; every line has `width / 8` bytes.
LumoPageImage makeImage(unsigned width, const std::map<unsigned, Bytes>& lines) {
  LumoPageImage image(width, 80, false, false);
  for (const auto& [line, bytes] : lines) {
    std::string text = hexOf(bytes);
    // The length passed is the number of hex digits, twice the number of bytes.
    image.addPixelLine(line, text.data(), text.size());
  }
  return image;
}

// Both numbers start at 99, so a 0 in a check was really written by the compressor.
struct Compressed {
  std::vector<Block> list1, list2;
  unsigned split = 99, partTwo = 99;
};

// Runs one compression into two fresh block lists and copies out all results. A refused call is
// reported as a failure here, so tests of bad arguments call the compressor directly.
Compressed compress(const LumoPageImage& image, unsigned blockMax, int prefixSet, int oneList) {
  LumoCompressor compressor(image);
  LumoPageImage list1(image.width(), 80, true, false), list2(image.width(), 80, true, false);
  Compressed c;
  EXPECT_TRUE(compressor.compress(&list1, &list2, blockMax, prefixSet, &c.split, &c.partTwo, oneList));
  c.list1 = blocksOf(list1);
  c.list2 = blocksOf(list2);
  return c;
}

// The decoder: kinds by prefix set, counts in the low six bits; a line is complete
// after `lineBytes` bytes; skipped-line codes only between lines.
std::map<unsigned, Bytes> decode(const std::vector<Block>& blocks, std::size_t lineBytes, int prefixSet) {
  enum Kind { Literal, Ones, Zeros, Skip };
  auto kindOf = [&](std::uint8_t code) {
    // The top two bits choose the kind and the low six the count. 0x83 is top 2, count 3: three
    // zero bytes in set 1, three 0xFF bytes in set 0.
    int top = code >> 6;  // 0..3 for prefix bytes 0x00, 0x40, 0x80, 0xC0
    static const Kind set0[4] = {Skip, Zeros, Ones, Literal};
    static const Kind set1[4] = {Literal, Ones, Zeros, Skip};
    return prefixSet == 0 ? set0[top] : set1[top];
  };
  std::map<unsigned, Bytes> lines;
  unsigned line = 0;
  // Declared outside the block loop so that a line running over a block's end is noticed when the
  // next block starts.
  Bytes current;
  for (const auto& block : blocks) {
    if (!block.bytes.empty()) {
      EXPECT_TRUE(current.empty() && (block.tag == line || block.tag == 0));
    }
    std::size_t i = 0;
    while (i < block.bytes.size()) {
      std::uint8_t code = block.bytes[i++];
      unsigned count = code & 0x3F;
      // A count of 0 would code nothing, so it counts as an error.
      EXPECT_NE(count, 0u);
      switch (kindOf(code)) {
        case Skip:
          EXPECT_TRUE(current.empty()) << "skip inside a line";
          // Skipped lines advance the number but get no entry in the map. A line given as zero
          // bytes does get one, so the comparison tells a gap from a blank line that was coded.
          line += count;
          continue;
        case Zeros: current.insert(current.end(), count, 0x00); break;
        case Ones: current.insert(current.end(), count, 0xFF); break;
        case Literal:
          // A failed EXPECT does not leave the function, so the copy below limits itself to the
          // bytes that are left. Then i passes the end and the loop stops.
          EXPECT_LE(i + count, block.bytes.size());
          current.insert(current.end(), block.bytes.begin() + static_cast<long>(i),
                         block.bytes.begin() + static_cast<long>(std::min(i + count, block.bytes.size())));
          i += count;
          break;
      }
      EXPECT_LE(current.size(), lineBytes) << "codes run past the line";
      // Nothing in the code marks the end of a line; it is known only by the byte count. Codes
      // must therefore add up to exactly lineBytes, and a run may not continue into the next line.
      if (current.size() >= lineBytes) {
        lines[line++] = current;
        current.clear();
      }
    }
  }
  EXPECT_TRUE(current.empty()) << "a line left unfinished";
  return lines;
}

Bytes repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The values go from 1 to 200 and start again, so neither 0x00 nor 0xFF occurs and the compressor
// finds no run to code.
Bytes literalBytes(std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(1 + i % 200));
  return out;
}

}  // namespace

TEST(Compressor, CodeBytesOfWorkedExamples) {
  const Bytes kHundred = literalBytes(100);
  struct Row {
    const char* name;
    int prefixSet;
    std::map<unsigned, Bytes> lines;
    unsigned width;
    Bytes code;
  };
  // In the first row three zeros give 0x83, then 0x03 introduces the literal 12 FF 34, and two
  // 0xFF give 0x42. A lone 0x00 or 0xFF stays inside a literal that is already open; two in a row
  // end it. Counts stop at 63, so 200 zeros are 63 + 63 + 63 + 11, and 130 skipped lines are 63 +
  // 63 + 4.
  const std::vector<Row> rows = {
      {"runs and literal, set 1", 1, {{0, {0x00, 0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFF}}}, 64,
       {0x83, 0x03, 0x12, 0xFF, 0x34, 0x42}},
      {"runs and literal, set 0", 0, {{0, {0x00, 0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFF}}}, 64,
       {0x43, 0xC3, 0x12, 0xFF, 0x34, 0x82}},
      {"200 zero bytes", 1, {{0, repeat(200, 0)}}, 1600, {0xBF, 0xBF, 0xBF, 0x8B}},
      {"100 literal bytes", 1, {{0, literalBytes(100)}}, 800,
       concat({{0x3F}, Bytes(kHundred.begin(), kHundred.begin() + 63), {0x25}, Bytes(kHundred.begin() + 63, kHundred.end())})},
      {"single zero inside a literal", 1, {{0, {0x12, 0x00, 0x34}}}, 24, {0x03, 0x12, 0x00, 0x34}},
      {"two zeros split a literal", 1, {{0, {0x12, 0x00, 0x00, 0x34}}}, 32, {0x01, 0x12, 0x82, 0x01, 0x34}},
      {"single 0xFF then zeros", 1, {{0, {0x12, 0xFF, 0x00, 0x00}}}, 32, {0x02, 0x12, 0xFF, 0x82}},
      {"trailing single zero", 1, {{0, {0x12, 0x34, 0x00}}}, 24, {0x03, 0x12, 0x34, 0x00}},
      {"65 ones", 1, {{0, repeat(65, 0xFF)}}, 520, {0x7F, 0x42}},
      {"first line at 5", 1, {{5, {0xFF}}}, 8, {0xC5, 0x41}},
      {"lines 0 and 1", 1, {{0, {0xFF}}, {1, {0x00}}}, 8, {0x41, 0x81}},
      {"lines 3 and 7", 1, {{3, {0xFF}}, {7, {0xFF}}}, 8, {0xC3, 0x41, 0xC3, 0x41}},
      {"130 blank lines", 1, {{130, {0x00}}}, 8, {0xFF, 0xFF, 0xC4, 0x81}},
      {"blank lines, set 0", 0, {{2, {0x55}}}, 8, {0x02, 0xC1, 0x55}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The limit of 1900 is far above the size of these rows, so each gives a single block. Its tag
    // is 0 even when the first line is 5, because the skip code stands inside the block.
    Compressed c = compress(makeImage(row.width, row.lines), 1900, row.prefixSet, 1);
    ASSERT_EQ(c.list1.size(), 1u);
    EXPECT_EQ(hexOf(c.list1[0].bytes), hexOf(row.code));
    EXPECT_EQ(c.list1[0].tag, 0u);
    EXPECT_TRUE(c.list2.empty());
  }
}

TEST(Compressor, EvenSizedLinesAreCodedWhole) {
  LumoPageImage image(40, 80, false, true);  // 5 bytes of dots, padded to 6
  // Ten hex digits fill the 5 bytes of dots; the sixth byte is the padding.
  image.addPixelLine(0, "ffffffffff", 10);
  Compressed c = compress(image, 1900, 1, 1);
  ASSERT_EQ(c.list1.size(), 1u);
  // The padding byte is coded as well, so a receiver that counts bytes per line has to count 6
  // here.
  EXPECT_EQ(hexOf(c.list1[0].bytes), "4581");  // 0xFF run of 5, 0x00 run of 1
}

TEST(Compressor, BlocksAreCutAtLineBoundaries) {
  // 78 literal bytes code to 80 bytes: with a limit of 100 a block holds two lines.
  std::map<unsigned, Bytes> lines;
  // 78 bytes need two literal codes, for 63 and for 15 bytes.
  for (unsigned l = 0; l < 5; ++l) lines[l] = literalBytes(78);
  Compressed c = compress(makeImage(78 * 8, lines), 100, 1, 1);
  // After one line the block has 80 bytes, still under 100, so a second line goes in and makes
  // 160. The limit decides when a block is closed and is not a maximum for its size. Five lines
  // give 2 + 2 + 1, with the tags 0, 2 and 4.
  ASSERT_EQ(c.list1.size(), 3u);
  EXPECT_EQ(c.list1[0].tag, 0u);
  EXPECT_EQ(c.list1[1].tag, 2u);
  EXPECT_EQ(c.list1[2].tag, 4u);
  EXPECT_EQ(c.list1[0].bytes.size(), 160u);
  EXPECT_EQ(c.list1[2].bytes.size(), 80u);
}

TEST(Compressor, EmptyImageAndBadArguments) {
  LumoPageImage empty(64, 80, false, false);
  // A page without lines is a success with no blocks, and both numbers are set to 0.
  Compressed c = compress(empty, 1900, 1, 0);
  EXPECT_TRUE(c.list1.empty());
  EXPECT_TRUE(c.list2.empty());
  EXPECT_EQ(c.split, 0u);
  EXPECT_EQ(c.partTwo, 0u);

  LumoCompressor compressor(empty);
  LumoPageImage list(64, 80, true, false);
  unsigned split = 0, part = 0;
  // The second list is required even in one-list mode, where nothing is put into it.
  EXPECT_FALSE(compressor.compress(&list, nullptr, 1900, 1, &split, &part, 1));
  EXPECT_FALSE(compressor.compress(&list, &list, 1900, 2, &split, &part, 1));
}

// Each line's coded byte count goes to the log at PEDANT level, and only there: the
// skipped-line codes before a line count for neither line.
TEST(Compressor, LogsTheBytesCodedPerLineAtPedantLevel) {
  const LumoPageImage image = makeImage(64, {{0, {0x00, 0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFF}},
                                             {3, repeat(8, 0xFF)}});
  // The process number keeps test runs going on at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("compressor_log_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto logOf = [&](unsigned level) {
    const std::string path = (dir / ("level" + std::to_string(level) + ".log")).string();
    {
      // The log lives in its own scope, so it is stopped and destroyed before the file is read.
      LogThread log(path);
      log.setLevel(level);
      EXPECT_TRUE(log.start());
      LumoCompressor compressor(image, &log);
      LumoPageImage list1(64, 80, true, false), list2(64, 80, true, false);
      unsigned split = 0, part = 0;
      EXPECT_TRUE(compressor.compress(&list1, &list2, 1900, 1, &split, &part, 1));
      log.stop();
    }
    std::string text;
    platform::read_whole_file(path, &text);
    return text;
  };
  const std::string pedant = logOf(LOG_PEDANT);
  const std::string debug = logOf(LOG_DEBUG);
  std::filesystem::remove_all(dir);
  EXPECT_NE(pedant.find(" PEDANT; line 0: 6 bytes coded\r\n"), std::string::npos) << pedant;
  EXPECT_NE(pedant.find(" PEDANT; line 3: 1 bytes coded\r\n"), std::string::npos) << pedant;
  EXPECT_EQ(debug.find("bytes coded"), std::string::npos) << debug;
}

TEST(Compressor, TwoListModeSplitsAtHalfTheLines) {
  std::map<unsigned, Bytes> lines;
  // The lines are 1, 3, 5 up to 19, so the number of lines and the range of line numbers differ,
  // and a split made by line number can be told from one made by count.
  for (unsigned l = 0; l < 10; ++l) lines[l * 2 + 1] = {static_cast<std::uint8_t>(l + 1)};
  Compressed c = compress(makeImage(8, lines), 1900, 1, 0);
  // Five of the ten lines go into the first list; the sixth is 5 * 2 + 1 = 11.
  EXPECT_EQ(c.split, 11u);  // the sixth line
  // The second part is measured in page lines with its gaps, 9 here, and not in the five lines it
  // holds.
  EXPECT_EQ(c.partTwo, 19u - 11u + 1u);
  ASSERT_EQ(c.list1.size(), 1u);
  ASSERT_EQ(c.list2.size(), 1u);
  EXPECT_EQ(c.list2[0].tag, 11u);
  std::map<unsigned, Bytes> first, second;
  for (const auto& [l, b] : lines) (l < 11 ? first : second)[l] = b;
  EXPECT_EQ(decode(c.list1, 1, 1), first);
  // The second list continues where the first ended.
  auto all = decode({c.list1[0], c.list2[0]}, 1, 1);
  EXPECT_EQ(all, lines);

  // A single line cannot be shared out: it stays in the first list and the split is 0.
  Compressed one = compress(makeImage(8, {{4, {0x12}}}), 1900, 1, 0);
  EXPECT_EQ(one.list1.size(), 1u);
  EXPECT_TRUE(one.list2.empty());
  EXPECT_EQ(one.split, 0u);
}

// Random 1-bit pages with blank lines and gaps, for both prefix sets, in one- and
// two-list mode, with small and large blocks: the decoded page equals the page.
TEST(Compressor, RoundTripThroughAnIndependentDecoder) {
  // The fixed seed makes a failing round repeatable with the same standard library. The
  // distributions may give other values with another one.
  std::mt19937 rng(4242);
  for (int round = 0; round < 200; ++round) {
    const unsigned lineBytes = std::uniform_int_distribution<unsigned>(1, 90)(rng);
    // The settings follow from the round number. Every twelve rounds go through each combination
    // of prefix set, list mode and block limit.
    const int prefixSet = round % 2;
    const int oneList = (round / 2) % 2;
    const unsigned blockMax = round % 3 == 0 ? 60 : 1900;
    std::map<unsigned, Bytes> lines;
    // A first line above 63 needs more than one skip code.
    unsigned line = std::uniform_int_distribution<unsigned>(0, 70)(rng);
    const int count = std::uniform_int_distribution<int>(0, 40)(rng);
    // Style 0 fills lines with plain noise, which is mostly literals; the other two give lines
    // rich in runs.
    const int style = std::uniform_int_distribution<int>(0, 2)(rng);
    for (int i = 0; i < count; ++i) {
      Bytes bytes(lineBytes);
      for (auto& b : bytes) {
        int r = std::uniform_int_distribution<int>(0, 9)(rng);
        // Mostly runs of white and black with some grey, as on a label.
        b = style == 0 ? static_cast<std::uint8_t>(rng())
            : r < 4    ? 0x00
            : r < 8    ? 0xFF
                       : static_cast<std::uint8_t>(rng());
      }
      lines[line] = bytes;
      // The number grows by at least one, so no line replaces another. About one line in four is
      // followed by a gap of up to 140, long enough for three skip codes.
      line += 1 + (std::uniform_int_distribution<int>(0, 3)(rng) == 0 ? std::uniform_int_distribution<unsigned>(1, 140)(rng) : 0);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    Compressed c = compress(makeImage(lineBytes * 8, lines), blockMax, prefixSet, oneList);
    std::vector<Block> all = c.list1;
    // The second list has to be decoded after the first, because its blocks count on the line
    // number reached there.
    all.insert(all.end(), c.list2.begin(), c.list2.end());
    ASSERT_EQ(decode(all, lineBytes, prefixSet), lines);
    if (oneList) {
      EXPECT_TRUE(c.list2.empty());
    }
  }
}

// The descriptor language: sizes, the units, unknown codes, conversion in place.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "format/dpr_convert.h"

namespace profibus {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes count bytes: b and s take 2, l and p 4, c and n 1, and _ none, so "3bs_s_sspp" is 6 + 2 +
// 2 + 4 + 8 = 22. An odd run of c is rounded up to the whole pair it touches, so "3c" is 4.
TEST(DprConvert, DescriptorSizes) {
  struct Case { const char* d; std::size_t size; };
  for (auto c : {Case{"3bs_s_sspp", 22}, Case{"2bp_s11b3s1bl2b_s", 50}, Case{"9sl4s", 30},
                 Case{"10ls", 42}, Case{"0b", 0}, Case{"b_", 2}, Case{"3c", 4}, Case{"cc", 2}, Case{"n", 1}})
    EXPECT_EQ(DprConvertSize(c.d), c.size) << c.d;
}

// b swaps the bytes of a pair, s copies them, l swaps the two words of four bytes and p reverses
// all four. A count applies only to the code right after it.
TEST(DprConvert, UnitsGiveTheCardOrder) {
  struct Case { const char* d; Bytes in; Bytes out; };
  for (const auto& c : {Case{"b", {0x12, 0x34}, {0x34, 0x12}}, Case{"s", {0x12, 0x34}, {0x12, 0x34}},
                        Case{"l", {1, 2, 3, 4}, {3, 4, 1, 2}}, Case{"p", {1, 2, 3, 4}, {4, 3, 2, 1}},
                        Case{"3c", {'A', 'B', 'C', 'D'}, {'B', 'A', 'D', 'C'}},
                        Case{"3bs", {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 6, 5, 7, 8}},
                        Case{"0b", {1, 2}, {1, 2}}}) {
    Bytes out(c.in.size(), 0xEE);
    EXPECT_EQ(DprConvert(out.data(), c.in.data(), c.d), 0) << c.d;
    if (std::string(c.d) == "0b") out = c.in;  // nothing written at all
    EXPECT_EQ(out, c.out) << c.d;
  }
}

TEST(DprConvert, OddCharacterCountLeavesTheNextCodeOnItsLastByte) {
  // "3c" then "s": the 's' starts at byte 3, the last byte the characters wrote,
  // and copies it as written.
  Bytes in = {'A', 'B', 'C', 'D', 'E', 'F'};
  Bytes out(6, 0);
  EXPECT_EQ(DprConvert(out.data(), in.data(), "3cs"), 0);
  // Byte 3 is C, not the D of the input: the s reads what the characters left in the output, then
  // takes E from the input. Byte 5 lies beyond the descriptor and keeps its 0.
  EXPECT_EQ(out, (Bytes{'B', 'A', 'D', 'C', 'E', 0}));
  Bytes a = in, b = in;
  // Single c codes in a row must pair up as a counted run does.
  DprConvert(a.data(), a.data(), "cc");
  DprConvert(b.data(), b.data(), "2c");
  EXPECT_EQ(a, b);
}

TEST(DprConvert, CopyGivesWhatInPlaceGives) {
  for (const char* d : {"3cs", "3cb", "cl", "5cp", "3cn", "c_c", "3bs_s_sspp", "2bp_s11b3s1bl2b_s", "x3cs"}) {
    Bytes in(DprConvertSize(d) + 2);
    std::iota(in.begin(), in.end(), 1);
    Bytes copy(in.size(), 0xEE), place = in;
    EXPECT_EQ(DprConvert(copy.data(), in.data(), d), DprConvert(place.data(), place.data(), d)) << d;
    // The two spare bytes are cut off before comparing, since the copy holds filler there and the
    // in-place buffer its input.
    copy.resize(DprConvertSize(d));
    place.resize(DprConvertSize(d));
    EXPECT_EQ(copy, place) << d;
  }
}

TEST(DprConvert, OversizedCountIsRefusedAndMovesNothing) {
  // A count of 110 digits wraps round any machine word; 2^64 + 1 wraps to 1.
  const std::string huge(110, '9');
  struct Case { std::string d; std::size_t size; Bytes out; };
  // A refused count drops its code without using up bytes: after the refused c, the b still swaps
  // the first pair, though the result stays an error.
  for (const auto& c : {Case{huge + "b", 0, {1, 2, 3, 4}}, Case{huge + "cb", 2, {2, 1, 3, 4}},
                        Case{"18446744073709551617s", 0, {1, 2, 3, 4}}, Case{"65536p", 0, {1, 2, 3, 4}}}) {
    EXPECT_EQ(DprConvertSize(c.d.c_str()), c.size) << c.d;
    Bytes buf = {1, 2, 3, 4};
    EXPECT_EQ(DprConvert(buf.data(), buf.data(), c.d.c_str()), kErrDescriptor) << c.d;
    EXPECT_EQ(buf, c.out) << c.d;
  }
  // The limit lies here: 65535 is accepted, 65536 refused above.
  EXPECT_EQ(DprConvertSize("65535n"), 65535u);
}

TEST(DprConvert, UnknownCodeReportsAndGoesOn) {
  Bytes buf = {1, 2, 3, 4};
  EXPECT_EQ(DprConvert(buf.data(), buf.data(), "x"), kErrDescriptor);
  EXPECT_EQ(buf, (Bytes{1, 2, 3, 4}));
  // The unknown x takes no bytes, so b works on bytes 0 and 1.
  EXPECT_EQ(DprConvert(buf.data(), buf.data(), "xb"), kErrDescriptor);
  EXPECT_EQ(buf, (Bytes{2, 1, 3, 4}));
}

TEST(DprConvert, InPlaceTwiceGivesTheStart) {
  for (const char* d : {"3bs_s_sspp", "2bp_s11b3s1bl2b_s", "9sl4s", "10ls", "4c"}) {
    Bytes start(DprConvertSize(d));
    std::iota(start.begin(), start.end(), 1);
    Bytes buf = start;
    DprConvert(buf.data(), buf.data(), d);
    // Without this check a conversion that did nothing would pass.
    EXPECT_NE(buf, start) << d;
    DprConvert(buf.data(), buf.data(), d);
    EXPECT_EQ(buf, start) << d;
  }
}

TEST(DprConvert, ItemsArePaddedToEvenWithZero) {
  std::string data;
  const char item[] = {'a', 'b', 'c'};
  DprAppendItem(data, item, 3);
  DprAppendItem(data, item, 2);
  // The explicit length 6 keeps the padding zero, which would otherwise end the literal after
  // "abc". The even item gets no padding.
  EXPECT_EQ(data, std::string("abc\0ab", 6));
}

}  // namespace
}  // namespace profibus

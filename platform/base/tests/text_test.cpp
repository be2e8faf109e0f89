/*
 * Tests of the conversions between Windows-1252, UTF-8 and UTF-16, of case folding limited to
 * ASCII, and of printf-like formatting in narrow and wide form. Bad input is expected to give a
 * replacement character and not an error.
 */
#include <gtest/gtest.h>

#include "platform/text.h"

using namespace platform;

TEST(Cp1252, HighRangeMapsToWindowsCharactersAndBack) {
  struct Row {
    unsigned char byte;
    char16_t unit;
  };
  // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in Windows-1252 and map to the
  // code unit of the same number. Without that, the round trip of all 256 bytes below could not
  // hold.
  const Row rows[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
                      {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160},
                      {0x8B, 0x2039}, {0x8C, 0x0152}, {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019},
                      {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
                      {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153},
                      {0x9E, 0x017E}, {0x9F, 0x0178}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
                      {0x90, 0x0090}, {0x9D, 0x009D}, {0xE4, 0x00E4}, {0xA7, 0x00A7}, {0x41, 0x0041}};
  for (const Row& r : rows) {
    std::string b(1, static_cast<char>(r.byte));
    EXPECT_EQ(cp1252_to_utf16(b), std::u16string(1, r.unit)) << int(r.byte);
    EXPECT_EQ(utf16_to_cp1252(std::u16string(1, r.unit)), b) << int(r.byte);
  }
}

TEST(Cp1252, EveryByteSurvivesRoundTripsThroughUtf16AndUtf8) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(utf16_to_cp1252(cp1252_to_utf16(all)), all);
  EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);
  EXPECT_EQ(cp1252_to_utf8("Parit\xE4t \x80"), "Parit\xC3\xA4t \xE2\x82\xAC");
}

TEST(Cp1252, UnmappableCharacterBecomesFallback) {
  EXPECT_EQ(utf16_to_cp1252(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(utf16_to_cp1252(u"a\u4E2Db", '_'), "a_b");
}

TEST(Utf8, InvalidSequencesAndSurrogatesBecomeReplacement) {
  // The literal is split because a hex escape takes in every hex digit after it, so the b would
  // become part of the number.
  EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(utf8_to_utf16("\xC3"), u"\uFFFD");          // truncated
  EXPECT_EQ(utf8_to_utf16("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), u"\U0001F600");
}

TEST(CaseFolding, OnlyAsciiLettersFold) {
  EXPECT_EQ(ascii_upper("abc\xE4xyz"), "ABC\xE4XYZ");
  EXPECT_TRUE(equals_nocase("Parit\xE4t", "PARIT\xE4T"));
  EXPECT_FALSE(equals_nocase("Parit\xE4t", "Parit\xC4t"));  // Ä is not folded
  EXPECT_LT(compare_nocase("abc", "ABD"), 0);
  EXPECT_GT(compare_nocase("abcd", "ABC"), 0);
  // 0x7A is 122 and 0xE4 is 228; as signed chars 0xE4 would be -28 and sort first.
  EXPECT_LT(compare_nocase("z", "\xE4"), 0);  // bytes compare unsigned
  EXPECT_TRUE(equals_nocase(u"Com1", u"COM1"));
}

TEST(Format, ConversionsAsTheLogsUseThem) {
  EXPECT_EQ(format("%02d.%02d.%04d; 0x%08X; %20s; %5d; %7s;", 1, 2, 2026, 0xABCu, "file.cpp", -12, "ERROR"),
            "01.02.2026; 0x00000ABC;             file.cpp;   -12;   ERROR;");
  // In format_win a capital S takes a UTF-16 argument and the result is Windows-1252, so the
  // U+00E4 comes out as the single byte 0xE4.
  EXPECT_EQ(format_win("%S and %s", u"wide \u00E4", "narrow"), "wide \xE4 and narrow");
  // Width and precision apply to the converted text: ab is padded on the right to six characters,
  // and xyz is cut to two.
  EXPECT_EQ(format_win("[%-6S|%.2S]", u"ab", u"xyz"), "[ab    |xy]");
  EXPECT_EQ(format_win("%I64d %I64u %ld", -5LL, 18446744073709551615ULL, 7L), "-5 18446744073709551615 7");
  EXPECT_EQ(format_win("%s", static_cast<const char*>(nullptr)), "(null)");
  // Each star takes an int ahead of its value: width 4 for 7, left-aligned width 3 for 1, and
  // precision 2 for abc.
  EXPECT_EQ(format("%*d|%-*d|%.*s", 4, 7, 3, 1, 2, "abc"), "   7|1  |ab");
  EXPECT_EQ(format("100%%"), "100%");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  std::string long_text(5000, 'x');
  // 5000 characters and the two brackets: long results are not cut.
  EXPECT_EQ(format("<%s>", long_text.c_str()).size(), 5002u);
  EXPECT_EQ(format("%5.1f", 3.14159), "  3.1");
}

TEST(Format, WideFormatsTakeNarrowArgumentsWithCapitalS) {
  // In a wide format %s takes UTF-16 and %S takes Windows-1252 bytes, so the byte 0x80 arrives as
  // the euro sign.
  EXPECT_EQ(wformat(u"%s=%S %d", u"k\u20AC", "v\x80", 5), u"k\u20AC=v\u20AC 5");
}

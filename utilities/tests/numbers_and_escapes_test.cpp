/*
 * Checks the parts of CUtilities that read or rewrite short texts: numeric tests, hex and double
 * conversion, IPv4 address forms, tokens for non-printable characters, and XML entities. The cases
 * sit in tables that go through the narrow and wide overloads where both exist, so the two must
 * agree. Many conversions work in place or report a status beside the output, so the tests check
 * both. A CapturedLog sets up the logger, and two of the tests also require that nothing was
 * logged.
 */
#include <gtest/gtest.h>

#include <string>

#include "kelv/core/utilities.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

TEST(Numbers, NumericTextHexAndDoubles) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // A minus is accepted at the front, even alone, but not later; a plus or a blank makes the text
  // non-numeric. Leading zeros are fine.
  struct Numeric {
    const char* text;
    bool numeric;
  } numerics[] = {{"", false}, {"-", true}, {"-12", true}, {"1-2", false}, {"+1", false}, {"12 ", false},
                  {"0815", true}};
  for (const auto& n : numerics) {
    // The samples are plain ASCII, so widening them character by character gives the same text.
    std::u16string wide(n.text, n.text + std::char_traits<char>::length(n.text));
    EXPECT_EQ(u.IsNumeric(n.text), n.numeric) << n.text;
    EXPECT_EQ(u.IsNumeric(std::string(n.text), std::locale::classic()), n.numeric) << n.text;
    EXPECT_EQ(u.IsNumericString(wide), n.numeric) << n.text;
    EXPECT_EQ(u.IsNumeric(wide.c_str(), std::locale::classic()), n.numeric) << n.text;
  }
  EXPECT_FALSE(u.IsNumeric(static_cast<const char*>(nullptr)));
  EXPECT_FALSE(u.IsNumericChars(u"\u0661"));  // only 0-9 in the C locale
  EXPECT_TRUE(u.IsText7BitAscii(u""));
  EXPECT_FALSE(u.IsText7BitAscii(u"a\u0080"));

  // The width is a minimum filled up with zeros: 255 at width 4 gives 00FF, at width 0 just FF.
  // Values beyond 32 bits stop at FFFFFFFF, and text that is no number gives an empty string with
  // result 0.
  struct Hex {
    const char16_t* decimal;
    std::uint8_t width;
    std::u16string hex;
  } hexes[] = {{u"255", 4, u"00FF"}, {u"255", 0, u"FF"}, {u"abc", 4, u""}, {u"4294967295", 8, u"FFFFFFFF"},
               {u"99999999999", 8, u"FFFFFFFF"}, {u"-1", 8, u"FFFFFFFF"}, {u"1", 2, u"01"}};
  for (const auto& h : hexes) {
    std::u16string out = u"old";
    EXPECT_EQ(u.Decimal2Hex(h.decimal, h.width, out), 0);
    EXPECT_EQ(out, h.hex);
  }
  // Leading blanks, a sign and 0x are accepted. Nine digits exceed 32 bits and give FFFFFFFF, -1
  // wraps to the same value, and unreadable text gives 0 with result 0. Only empty text has its
  // own code.
  struct Dec {
    const char16_t* hex;
    std::int32_t result;
    std::uint32_t value;
  } decs[] = {{u"1A", 0, 26}, {u"", KELV_EMPTY_TEXT, 0}, {u"0x10", 0, 16}, {u"G1", 0, 0},
              {u" ff", 0, 255}, {u"123456789", 0, 0xFFFFFFFFu}, {u"-1", 0, 0xFFFFFFFFu}, {u"+a", 0, 10},
              {u"- 5", 0, 0}, {u"--5", 0, 0}};
  for (const auto& d : decs) {
    // Preset to a value no case expects, so the output must be written even for empty text.
    std::uint32_t value = 77;
    EXPECT_EQ(u.Hex2Decimal(d.hex, value), d.result);
    EXPECT_EQ(value, d.value);
  }
  // The results fit adding 0.5 and cutting towards zero: 2.5 becomes 3.0 and gives 3, -2.7 becomes
  // -2.2 and gives -2. Values outside 32 bits are clamped to the nearest limit.
  struct Dbl {
    double value;
    bool rounding;
    std::int32_t result;
  } dbls[] = {{2.5, true, 3}, {2.5, false, 2}, {-2.5, true, -2}, {-2.7, true, -2}, {1e20, false, INT32_MAX},
              {-1e20, false, INT32_MIN}};
  for (const auto& d : dbls) EXPECT_EQ(u.Double2Long(d.value, d.rounding), d.result) << d.value;
  EXPECT_TRUE(log.lines().empty());
}

TEST(Numbers, DeviceAddressForms) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // The device form fills each part up to three digits, the normal form drops the leading zeros.
  // An empty part is skipped, so 1..2.3.4 still has four. Three parts, a part of four digits or a
  // letter are refused and the string is cleared, while an empty string succeeds.
  struct Case {
    std::string in;
    bool toDevice;
    std::int32_t result;
    std::string out;
  } cases[] = {
      {"192.168.001.010", false, 0, "192.168.1.10"},
      {"192.168.1.10", true, 0, "192.168.001.010"},
      {"10.0.0.1", true, 0, "010.000.000.001"},
      {"1..2.3.4", true, 0, "001.002.003.004"},
      {"256.1.1.1", true, 0, "256.001.001.001"},
      {"-.1.2.-1", true, 0, "000.001.002.-001"},
      {"1.2.3", true, KELV_INVALID_ARGUMENT, ""},
      {"1.2.3.4567", true, KELV_INVALID_ARGUMENT, ""},
      {"1.2.3.x", true, KELV_INVALID_ARGUMENT, ""},
      {"", true, 0, ""},
  };
  for (const auto& c : cases) {
    // The conversion works in place, so each overload gets its own copy.
    std::string narrow = c.in;
    std::u16string wide(c.in.begin(), c.in.end());
    EXPECT_EQ(c.toDevice ? u.Norm2OrvIPv4Address(narrow) : u.Orv2NormIPv4Address(narrow), c.result) << c.in;
    EXPECT_EQ(narrow, c.out) << c.in;
    EXPECT_EQ(c.toDevice ? u.Norm2OrvIPv4Address(wide) : u.Orv2NormIPv4Address(wide), c.result) << c.in;
    EXPECT_EQ(wide, std::u16string(c.out.begin(), c.out.end())) << c.in;
  }
}

TEST(Escapes, TokensMarksAndEntities) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // A room of 6 is refused although <CR> with its terminator needs 5: the check is on the room
  // offered, not on the token's length. The buffer stays untouched.
  char room[7] = {};
  EXPECT_EQ(u.ConvertNonPrintableChars('\r', room, 6), KELV_NOT_SUPPORTED);
  EXPECT_EQ(room[0], 0);
  EXPECT_EQ(u.ConvertNonPrintableChars('\r', static_cast<char*>(nullptr), 7), KELV_NULL_ARGUMENT);
  struct Token {
    char ch;
    std::string token;
  } tokens[] = {{'\r', "<CR>"}, {' ', "< >"}, {'A', "A"}, {'\x7F', "<DEL>"}, {'\0', "<NUL>"}, {'\x1F', "<US>"}};
  for (const auto& t : tokens) {
    char out[7] = {};
    EXPECT_EQ(u.ConvertNonPrintableChars(t.ch, out, 7), 0);
    EXPECT_EQ(std::string(out), t.token);
  }
  TCHAR wide[7] = {};
  // The byte FC must become U+00FC; sign extension of a negative char would give U+FFFC.
  EXPECT_EQ(u.ConvertNonPrintableChars('\xFC', wide, 7), 0);
  EXPECT_EQ(wide[0], u'\u00FC');

  std::string narrow;
  EXPECT_EQ(u.ConvertNonPrintableString("\xEF\xBB\xBF\x02" "A\x03", narrow), 0);
  EXPECT_EQ(narrow, "<BOM_UTF8><STX>A<ETX>");
  // The explicit length carries the text past the embedded zero, which becomes a token itself.
  EXPECT_EQ(u.ConvertNonPrintableString("A\0B", 3, narrow), 0);
  EXPECT_EQ(narrow, "A<NUL>B");
  std::u16string w;
  EXPECT_EQ(u.ConvertNonPrintableString(u"\uFEFFAB", w), 0);
  EXPECT_EQ(w, u"<BOM_UTF16_LE>AB");
  EXPECT_EQ(u.ConvertNonPrintableString("\xFF\xFE" "a b", w), 0);
  EXPECT_EQ(w, u"<BOM_UTF16_LE>a< >b");
  const char bytes[] = {'\n', 'x'};
  // The numbers are the count of characters and the bytes per character. The tab below counts as 1
  // at size 2; a size of 3 gives empty text and still returns 0.
  EXPECT_EQ(u.ConvertNonPrintableString(static_cast<const void*>(bytes), 2, 1, w), 0);
  EXPECT_EQ(w, u"<LF>x");
  EXPECT_EQ(u.ConvertNonPrintableString(static_cast<const void*>(u"\t"), 1, 2, w), 0);
  EXPECT_EQ(w, u"<HT>");
  EXPECT_EQ(u.ConvertNonPrintableString(static_cast<const void*>(bytes), 2, 3, w), 0);
  EXPECT_EQ(w, u"");
  narrow = "kept";
  EXPECT_EQ(u.ConvertNonPrintableString(static_cast<const char*>(nullptr), narrow), KELV_NULL_ARGUMENT);
  EXPECT_EQ(narrow, "kept");

  // ConvertText2XmlEntities turns entities into characters, and ConvertXmlEntities2Text writes
  // them back. Replacement is a single pass: &amp;lt; becomes &lt; and not a bare less-than sign,
  // otherwise the way back would not restore the text.
  struct Xml {
    std::string text;
    std::string plain;
  } xml[] = {{"a&lt;b&gt;", "a<b>"}, {"&quot;&apos;&amp;", "\"'&"}, {"&amp;lt;", "&lt;"}, {"plain", "plain"}};
  for (const auto& x : xml) {
    std::string s = x.text;
    EXPECT_EQ(u.ConvertText2XmlEntities(s), 0);
    EXPECT_EQ(s, x.plain);
    EXPECT_EQ(u.ConvertXmlEntities2Text(s), 0);
    EXPECT_EQ(s, x.text) << "written back";
    std::u16string ws(x.text.begin(), x.text.end());
    u.ConvertText2XmlEntities(ws);
    EXPECT_EQ(ws, std::u16string(x.plain.begin(), x.plain.end()));
  }
  EXPECT_TRUE(log.lines().empty());
}

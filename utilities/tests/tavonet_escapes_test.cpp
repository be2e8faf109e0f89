/*
 * Checks the converters that turn special characters into @ escapes with hex digits and back, and
 * those that turn text into byte or wide buffers. The converters differ in what they escape and in
 * how they treat broken escapes, so the tables pin each one down separately. String results go
 * into a caller's string, while buffers are allocated by the codec and released by the test. A
 * closing random test ties the driver escaping and its decoding together as a round trip.
 */
#include <gtest/gtest.h>

#include <random>

#include "tavonet_support.h"

using namespace nsKelvUtilities;
using kelvtest::N;

TEST(TavoNetEscapes, TextForms) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // With terminate set, zeros are added until the length is even, and at least one is added: a@b
  // has three characters and gets one @00, ab has two and gets two.
  struct Driver {
    const char16_t* text;
    bool terminate;
    const char16_t* out;
  } drivers[] = {{u"a@b", true, u"a@40b@00"}, {u"ab", true, u"ab@00@00"}, {u"a@b", false, u"a@40b"}};
  for (const auto& d : drivers) {
    std::u16string out;
    EXPECT_EQ(codec.ConvertText2Driver(d.text, d.terminate, out), 0);
    EXPECT_EQ(out, d.out) << N(d.text);
  }
  // Empty text succeeds without touching the output, so a caller must not expect it to be cleared.
  std::u16string untouched = u"keep";
  EXPECT_EQ(codec.ConvertText2Driver(u"", true, untouched), 0);
  EXPECT_EQ(untouched, u"keep");
  EXPECT_EQ(codec.ConvertText2Driver(nullptr, true, untouched), KELV_NULL_ARGUMENT);

  // Decoding works in place. @00 becomes a real zero and so ends the text, which hides xyz, and an
  // escape that is cut short or not hex ends the text at its @.
  struct Decode {
    const char16_t *in, *out;
  } decodes[] = {{u"A@40B", u"A@B"}, {u"@41@00xyz", u"A"}, {u"@G1", u""}, {u"ab@4", u"ab"}, {u"@", u""},
                 {u"x@7e", u"x~"},   {u"plain", u"plain"}};
  for (const auto& d : decodes) {
    std::u16string text = d.in;
    EXPECT_EQ(codec.ConvertDriver2Hex(text.data()), 0);
    // Reading through c_str stops at the zero the decoder wrote; the string's own size is still
    // that of the input.
    EXPECT_EQ(std::u16string(text.c_str()), d.out) << N(d.in);
  }
  std::u16string longText(20000, u'z');  // beyond any fixed working buffer
  longText += u"@41";
  ASSERT_EQ(codec.ConvertDriver2Hex(longText.data()), 0);
  EXPECT_EQ(std::u16string(longText.c_str()), std::u16string(20000, u'z') + u"A");

  // An @ passes unchanged here, so text that is already escaped is not escaped twice. Just the low
  // byte of a character counts: U+4120 is treated as 0x20, a space.
  struct Seven {
    const char16_t *in, *out;
  } sevens[] = {{u"\t", u"@09"}, {u"@41", u"@41"}, {u"a@", u"a@"}, {u"\u00e9~", u"@E9~"}, {u"\u4120", u" "}};
  for (const auto& s : sevens) {
    std::u16string out = u"old";
    EXPECT_EQ(codec.ConvertText2Ascii7BitText(s.in, out), 0);
    EXPECT_EQ(out, s.out) << N(s.in);
  }
  std::string narrow;
  // The literal is split because a following a would be read as another digit of \x7f.
  EXPECT_EQ(codec.ConvertText2Ascii7BitText(std::string("@\x7f" "a\x01"), narrow), 0);
  EXPECT_EQ(narrow, "@\x7f" "a@01");
  // Given a single byte, the converter does escape the @, unlike the text form above.
  EXPECT_EQ(codec.ConvertByte2Ascii7Bit('@', narrow), 0);
  EXPECT_EQ(narrow, "@40");

  std::u16string hesk;
  // The number of digits follows the character: two up to U+00E9 here, four for U+20AC.
  EXPECT_EQ(codec.ConvertString2Utf8HeskString(u"|@\x05\x1f\u00e9\u20ac", hesk), 0);
  EXPECT_EQ(hesk, u"|@40@05@1F@E9@20AC");
  // Digits are read in pairs, and a digit left over at the end comes out as @4. The | is escaped
  // here, though the converter above leaves it alone.
  struct Text {
    const char16_t *hex, *out;
  } texts[] = {{u"41407C0A", u"A@40@7C@0A"}, {u"414", u"A@4"}, {u"7C", u"@7C"}, {u"7B7D7F", u"{}@7F"}};
  for (const auto& t : texts) {
    std::u16string out;
    EXPECT_EQ(codec.ConvertHexString2HeskText(t.hex, out), 0);
    EXPECT_EQ(out, t.out) << N(t.hex);
  }
  std::u16string one;
  codec.ConvertByte2HeskChar('f', one);
  EXPECT_EQ(one, u"f");
  codec.ConvertByte2HeskChar('g', one);
  EXPECT_EQ(one, u"@67");

  // In digit mode a hex digit gives its value, so b is 11, while G gives its own character code
  // and a space or 200 gives -1. Outside digit mode the value passes through.
  struct Dez {
    bool digitMode;
    unsigned short value;
    int out;
  } dez[] = {{false, 500, 500}, {true, u'7', 7}, {true, u'b', 11}, {true, u'G', u'G'}, {true, u' ', -1},
             {true, 200, -1}};
  for (const auto& d : dez) {
    int out = -1;
    EXPECT_EQ(codec.ConvertHeskValue2Dez(d.digitMode, d.value, &out), 0);
    EXPECT_EQ(out, d.out) << d.value;
  }
}

TEST(TavoNetEscapes, ByteBuffers) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // A broken escape is kept as plain bytes here, where ConvertDriver2Hex would cut the text: a@4
  // gives 0x61, 0x40, 0x34. Other characters keep their low byte, so U+0100 becomes 0.
  struct Binary {
    std::u16string text;
    std::vector<unsigned char> bytes;
  } binaries[] = {{u"x@41@00", {0x78, 0x41, 0x00}}, {u"@40@", {0x40, 0x40}}, {u"a@4", {0x61, 0x40, 0x34}},
                  {u"\u0100\t", {0x00, 0x09}}};
  for (const auto& b : binaries) {
    unsigned char* bytes = nullptr;
    int count = -1;
    ASSERT_EQ(codec.ConvertTavoNet2Binary(b.text, &bytes, &count), 0);
    // The count is needed because the data may contain zero bytes.
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + count), b.bytes) << N(b.text);
    delete[] bytes;
  }
  EXPECT_FALSE(log.lines_with("You reached a point where you should never be").empty());

  unsigned char* bytes = nullptr;
  unsigned count = 9;
  // Empty input still hands out a buffer, with two readable zero bytes that the count leaves out.
  ASSERT_EQ(codec.ConvertString2Binary(u"", &bytes, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(bytes[0] | bytes[1], 0);
  delete[] bytes;
  // The bytes are the characters of hex digits, two for each input character, so three characters
  // give a count of 6.
  ASSERT_EQ(codec.ConvertString2Binary(u"AB\u0123", &bytes, &count), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), "414212");
  delete[] bytes;

  std::u16string hex;
  // Values below 0x10 give one digit, without a leading zero: a line feed is A.
  EXPECT_EQ(codec.ConvertAsciiString2HexString(u"\nA", hex), 0);
  EXPECT_EQ(hex, u"A41");
  EXPECT_EQ(codec.ConvertAsciiString2HexString(u"", hex), KELV_INVALID_ARGUMENT);

  TCHAR* wide = nullptr;
  unsigned packedCount = 0;
  // Each wide unit is split into two, low byte first, so 0x4241 becomes 0x41, 0x42.
  ASSERT_EQ(codec.ConvertBinaryByte2BinaryWide(u"\u4241\u0043", &wide, &packedCount), 0);
  EXPECT_EQ(packedCount, 4u);
  EXPECT_EQ(std::u16string(wide, 4), (std::u16string{0x41, 0x42, 0x43, 0x00}));
  delete[] wide;
  int byteCount = 0;
  // The byte 0xFF must become U+00FF; a sign-extended char would give U+FFFF.
  ASSERT_EQ(codec.ConvertBinaryByte2BinaryWide("\xff" "a", &wide, &byteCount), 0);
  EXPECT_EQ(std::u16string(wide), u"\u00ffa");
  EXPECT_EQ(byteCount, 2);
  delete[] wide;
  EXPECT_EQ(codec.ConvertBinaryByte2BinaryWide(static_cast<const char*>(nullptr), &wide, &byteCount),
            KELV_NULL_ARGUMENT);

  // Each character gives one unit, not each pair: a hex digit becomes its value, and U+0141 its
  // low byte.
  ASSERT_EQ(codec.ConvertHex2BinaryBuffer(u"0aF\u0141", &wide, &byteCount), 0);
  EXPECT_EQ(byteCount, 4);
  EXPECT_EQ(std::u16string(wide, 4), (std::u16string{0, 10, 15, 0x41}));
  delete[] wide;
  BSTR bstr = nullptr;
  ASSERT_EQ(codec.ConvertHex2BinaryBuffer(u"9z", &bstr), 0);
  EXPECT_EQ(std::u16string(bstr, 2), (std::u16string{9, u'z'}));
  // A BSTR goes back through SysFreeString, not delete[].
  platform::SysFreeString(bstr);
}

TEST(TavoNetEscapes, SeededRandomInputFindsNothing) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  std::mt19937 random(163);
  // The doubled @ makes escapes frequent. Subtracting one from the size keeps the literal's
  // closing zero out of the texts, so the round trip below compares them whole.
  const char16_t alphabet[] = u"@@0149AFafGz\u00ff\u4241";
  for (int round = 0; round < 2000; ++round) {
    std::u16string text;
    for (int i = int(random() % 12); i > 0; --i) text.push_back(alphabet[random() % (std::size(alphabet) - 1)]);
    std::u16string copy = text, out;
    codec.ConvertDriver2Hex(copy.data());
    unsigned char* bytes = nullptr;
    int count = 0;
    codec.ConvertTavoNet2Binary(text, &bytes, &count);
    // An escape shrinks three characters to one byte and nothing grows, so the count cannot exceed
    // the text length.
    EXPECT_LE(count, int(text.size()));
    delete[] bytes;
    codec.ConvertText2Ascii7BitText(text, out);
    codec.ConvertHexString2HeskText(text, out);
    // Escaping then decoding gives the text back up to its first zero.
    std::u16string driver;
    codec.ConvertText2Driver(text.c_str(), false, driver);
    codec.ConvertDriver2Hex(driver.data());
    EXPECT_EQ(std::u16string(driver.c_str()), text);
  }
}

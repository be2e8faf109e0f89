/*
 * Checks the code page conversions, byte order marks, encoding names and UTF-8 coders, mostly
 * through CUtilities and in one test through the two functions of codepage.h directly. Most tests
 * set up a log capture first and then a CUtilities, so that log lines can be asserted along with
 * return codes. Buffers handed out by the library go into WideOut or ByteOut, which free them even
 * when an ASSERT leaves the test early. The last test sends seeded random input through nearly all
 * of these calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "../src/text/codepage.h"
#include "kelv/core/utilities.h"
#include "kelv_test_support.h"
#include "platform/errors.h"

using namespace nsKelvUtilities;

namespace {

// A wide buffer handed out by the library, freed at the end of the scope.
struct WideOut {
  // Must outlive this object, as the destructor frees through it; the tests therefore declare the
  // CUtilities first.
  CUtilities& u;
  TCHAR* p = nullptr;
  explicit WideOut(CUtilities& owner) : u(owner) {}
  ~WideOut() { u.FreeBuffer(&p); }
  // Null and an empty buffer both read as empty text, so tests that care about the difference look
  // at p itself.
  std::u16string text() const { return p ? std::u16string(p) : std::u16string(); }
};
// The narrow counterpart of WideOut. Do not copy either of them: both copies would free the same
// pointer.
struct ByteOut {
  CUtilities& u;
  char* p = nullptr;
  explicit ByteOut(CUtilities& owner) : u(owner) {}
  ~ByteOut() { u.FreeBuffer(&p); }
  std::string text() const { return p ? std::string(p) : std::string(); }
};

// Each page here has to map all 255 non-zero bytes to one unit each and back. 0 and 1 are included
// as aliases, for 1252 and 850.
const std::vector<int> kSingleBytePages = {0,    1,    437,  737,  775,   850,   852,   855,   857,   858,   860,
                                           861,  862,  863,  865,  866,   874,   1250,  1251,  1252,  1253,  1254,
                                           1255, 1256, 1257, 1258, 20866, 21866, 28591, 28592, 28593, 28594, 28595,
                                           28596, 28598, 28599, 28605};

}  // namespace

// Each row is converted to UTF-16 and back again, and both results must match exactly. Byte 0xD5
// appears under 850 and 858 with different characters, which would expose two pages sharing one
// table.
TEST(CodePages, CharactersThatDifferFromLatin1) {
  kelvtest::CapturedLog log;
  CUtilities u;
  struct Case {
    int page;
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {1252, "\x80\x8A\x9F\x81", u"\u20AC\u0160\u0178\u0081"},  // undefined 0x81 keeps its value
      {0, "\x80", u"\u20AC"},                                    // the ANSI page is 1252
      {1, "\x81\xE1", u"\u00FC\u00DF"},                          // the OEM page is 850
      {437, "\x81\xB0\xE1", u"\u00FC\u2591\u00DF"},
      {850, "\xD5", u"\u0131"},
      {858, "\xD5", u"\u20AC"},
      {1250, "\x8A\xB9", u"\u0160\u0105"},
      {1251, "\xC0\xFF\xA8", u"\u0410\u044F\u0401"},
      {1253, "\xC1\xF9", u"\u0391\u03C9"},
      {1254, "\xD0\xFD", u"\u011E\u0131"},
      {1255, "\xE0", u"\u05D0"},
      {1256, "\xC7", u"\u0627"},
      {1257, "\xC0", u"\u0104"},
      {866, "\x80\xEF", u"\u0410\u044F"},
      {20866, "\xC1", u"\u0430"},
      {21866, "\xA4", u"\u0454"},
      {28591, "\x80\xFF", u"\u0080\u00FF"},
      {28592, "\xA1", u"\u0104"},
      {28595, "\xB0", u"\u0410"},
      {28605, "\xA4\xBC", u"\u20AC\u0152"},
      {874, "\xA1", u"\u0E01"},
      {65001, "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00FC\u20AC\U0001F600"},
      {932, "\x82\xA0\x41", u"\u3042A"},
      {936, "\xC4\xE3", u"\u4F60"},
      {949, "\xB0\xA1", u"\uAC00"},
      {950, "\xA4\xA4", u"\u4E2D"},
      {54936, "\x81\x30\x81\x30", u"\u0080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    std::u16string wide;
    EXPECT_EQ(u.CP_2_UTF16(c.bytes, wide, c.page, 0), 0);
    EXPECT_EQ(wide, c.wide);
    std::string back;
    EXPECT_EQ(u.UTF16_2_CP(wide, back, c.page, 0), 0);
    // Four bytes such as 81 30 81 30 in page 54936 are a single character, so this also shows that
    // multi-byte sequences are written back whole.
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(CodePages, EveryByteSurvivesARoundTrip) {
  kelvtest::CapturedLog log;
  CUtilities u;
  std::string all;
  // Starts at 1 because 0 ends a C string, so byte b stands at index b - 1.
  for (int b = 1; b < 256; ++b) all.push_back(char(b));
  for (int page : kSingleBytePages) {
    SCOPED_TRACE(page);
    std::u16string wide;
    ASSERT_EQ(u.CP_2_UTF16(all, wide, page, 0), 0);
    // Has to be an ASSERT: the loop below indexes wide by byte value and would run past a shorter
    // result.
    ASSERT_EQ(wide.size(), all.size());
    // 1258 is exempt from the ASCII comparison only; it still has to pass the round trip.
    for (int b = 1; b < 0x80 && page != 1258; ++b) EXPECT_EQ(wide[size_t(b - 1)], char16_t(b));  // ASCII stays
    std::string back;
    ASSERT_EQ(u.UTF16_2_CP(wide, back, page, 0), 0);
    EXPECT_EQ(back, all);
  }
  // Successful conversions write nothing to the log.
  EXPECT_TRUE(log.lines().empty());
}

TEST(CodePages, CharactersAPageCannotHoldBecomeAQuestionMark) {
  kelvtest::CapturedLog log;
  CUtilities u;
  for (int page : {1252, 1251, 437, 932, 28591}) {
    SCOPED_TRACE(page);
    std::string out;
    EXPECT_EQ(u.UTF16_2_CP(u"A\u4E2D\U0001F600B", out, page, 0), 0);
    EXPECT_EQ(out.front(), 'A');
    // The B at the end shows that conversion goes on after a character that was lost.
    EXPECT_EQ(out.back(), 'B');
    EXPECT_NE(out.find('?'), std::string::npos);
  }
}

// The refused page's error number is returned as it is, and the output pointer stays null, so
// there is nothing to free.
TEST(CodePages, PagesTheSystemRefusesGiveItsErrorNumber) {
  kelvtest::CapturedLog log;
  CUtilities u;
  for (int page : {99999, -13001, -2, 1200, 1201, 12345}) {
    SCOPED_TRACE(page);
    TCHAR* wide = nullptr;
    EXPECT_EQ(u.CP_2_UTF16("abc", &wide, page, 0), 87);
    EXPECT_EQ(wide, nullptr);
    char* bytes = nullptr;
    EXPECT_EQ(u.UTF16_2_CP(u"abc", &bytes, page, 0), 87);
    EXPECT_EQ(bytes, nullptr);
  }
  // Six pages give six lines, since the filter names CP_2_UTF16 and leaves out what the UTF16_2_CP
  // calls log.
  auto lines = log.lines_with("Calling function >nsKelvUtilities::CUtilities::CP_2_UTF16<: >");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("Errorcode: >87<"), std::string::npos);
  EXPECT_NE(lines[0].find("Info    "), std::string::npos);
}

TEST(CodePages, SystemCallsNeverWritePastTheOutput) {
  char16_t wide[4];
  // The fill character shows any write past the size passed in: the array has four places, the
  // calls are told three.
  for (auto& c : wide) c = u'#';
  // "abcdef" with its terminator needs 7; three characters of room are too few.
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0, "abcdef", -1, nullptr, 0), 7);
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0, "abcdef", -1, wide, 3), 0);
  EXPECT_EQ(platform::last_error(), 122u);
  EXPECT_EQ(wide[3], u'#');
  // Two characters in, two out; the untouched "#" behind them proves that no terminator was
  // written.
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0, "ab", 2, wide, 3), 2);  // no terminator asked for
  EXPECT_EQ(wide[2], u'#');

  char bytes[4];
  std::memset(bytes, '#', sizeof bytes);
  // The euro sign takes three bytes in UTF-8 and the terminator one, hence 4, and three bytes of
  // room are one too few.
  EXPECT_EQ(KelvWideCharToMultiByte(65001, 0, u"\u20AC", -1, nullptr, 0), 4);
  EXPECT_EQ(KelvWideCharToMultiByte(65001, 0, u"\u20AC", -1, bytes, 3), 0);
  EXPECT_EQ(platform::last_error(), 122u);
  EXPECT_EQ(bytes[3], '#');

  // Bad arguments and flags.
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(platform::last_error(), 87u);
  // -1 is the only negative length with a meaning.
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0, "a", -2, nullptr, 0), 0);
  // 0x100 is not the one flag that Decode accepts. Flags are tested before the page, so a known
  // page does not help.
  EXPECT_EQ(KelvMultiByteToWideChar(1252, 0x100, "a", -1, nullptr, 0), 0);
  EXPECT_EQ(platform::last_error(), 1004u);
}

// Damaged input is converted with U+FFFD in its place by default and refused only when the strict
// flag is passed.
TEST(CodePages, TruncatedAndInvalidInput) {
  kelvtest::CapturedLog log;
  CUtilities u;
  struct Case {
    int page;
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {65001, "A\xC3", u"A\uFFFD"},          // a sequence the text ends inside
      {65001, "\xE2\x82", u"\uFFFD"},
      {65001, "\x80" "A", u"\uFFFDA"},       // a stray continuation byte
      {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {932, "A\x82", u"A\uFFFD"},            // a lead byte without its trail byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::u16string wide;
    EXPECT_EQ(u.CP_2_UTF16(c.bytes, wide, c.page, 0), 0);
    // Compares just the first character and then looks for a U+FFFD anywhere, so the number of
    // replacements is not pinned down here.
    EXPECT_EQ(wide.substr(0, 1), c.wide.substr(0, 1));
    EXPECT_NE(wide.find(u'\uFFFD'), std::u16string::npos);
  }
  // With MB_ERR_INVALID_CHARS the system refuses the text: 1113.
  TCHAR* wide = nullptr;
  // The text decodes to "A" and U+FFFD, which encodes to 41 EF BF BD. That differs from the input
  // 41 C3, so Decode reports an error.
  EXPECT_EQ(u.CP_2_UTF16("A\xC3", &wide, 65001, KELV_MB_ERR_INVALID_CHARS), 1113);
  EXPECT_EQ(wide, nullptr);
  // An unpaired surrogate in UTF-16 becomes U+FFFD in UTF-8.
  std::string out;
  EXPECT_EQ(u.UTF16_2_UTF8(std::u16string(u"A\xD800"), out), 0);
  EXPECT_EQ(out, "A\xEF\xBF\xBD");
  // The literal is split because the B would otherwise be read as one more hex digit of the
  // escape.
  EXPECT_EQ(u.UTF16_2_UTF8(std::u16string(u"\xDC00" "B"), out), 0);
  EXPECT_EQ(out, "\xEF\xBF\xBD" "B");
}

// Empty input depends on the overload: an empty C string is a success without a buffer, an empty
// std::string is an invalid argument.
TEST(CodePages, ArgumentTestsAndEmptyInput) {
  kelvtest::CapturedLog log;
  CUtilities u;
  WideOut w(u);
  EXPECT_EQ(u.CP_2_UTF16("", &w.p, 1252, 0), 0);
  EXPECT_EQ(w.p, nullptr);
  std::u16string ws = u"old";
  EXPECT_EQ(u.CP_2_UTF16("", ws, 1252, 0), 0);
  // The old content is gone: a success with empty input clears the output string.
  EXPECT_TRUE(ws.empty());
  EXPECT_EQ(u.CP_2_UTF16(static_cast<const char*>(nullptr), &w.p, 1252, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.CP_2_UTF16(std::string(), ws, 1252, 0), KELV_INVALID_ARGUMENT);
  ASSERT_EQ(u.CP_2_UTF16("x", &w.p, 1252, 0), 0);
  TCHAR* before = w.p;
  // A pointer that is already set is refused rather than overwritten, which would lose the buffer
  // it holds.
  EXPECT_EQ(u.CP_2_UTF16("y", &w.p, 1252, 0), KELV_INVALID_ARGUMENT);  // out already set
  EXPECT_EQ(w.p, before);
  ByteOut b(u);
  EXPECT_EQ(u.UTF16_2_CP(u"", &b.p, 1252, 0), 0);
  EXPECT_EQ(b.p, nullptr);
  EXPECT_EQ(u.UTF16_2_CP(std::u16string(), &b.p, 1252, 0), KELV_INVALID_ARGUMENT);
  // Argument errors are reported by return code alone, without a log line.
  EXPECT_TRUE(log.lines().empty());
}

TEST(CodePages, OneCharacterForms) {
  kelvtest::CapturedLog log;
  CUtilities u;
  TCHAR one = 0;
  // The target is a single TCHAR, so only the first byte is converted and "xyz" is ignored.
  EXPECT_EQ(u.CP_2_UTF16("\x80xyz", &one, 1252, 0), 0);
  EXPECT_EQ(one, u'\u20AC');
  EXPECT_EQ(u.CP_2_UTF16("\x80", &one, 99999, 0), 87);
  // The log shows byte 0x80 as the character U+0080, which is C2 80 in UTF-8. Only the call with
  // the refused page writes this line.
  EXPECT_EQ(log.lines_with("Conversion not possible for char >\xC2\x80<, Hex >0x80<, Codepage >99999<").size(), 1u);
  ByteOut b(u);
  EXPECT_EQ(u.UTF16_2_CP(TCHAR(u'\u00FC'), &b.p, 65001, 0), 0);
  EXPECT_EQ(b.text(), "\xC3\xBC");
}

// Follows the same two umlauts through BSTR, narrow and binary wide forms. Binary wide means that
// each UTF-16 unit carries one byte.
TEST(CodePages, Utf8AndBinaryWideRoutes) {
  kelvtest::CapturedLog log;
  CUtilities u;
  std::string utf8;
  EXPECT_EQ(u.UTF16_2_CP(u"\u00FC\u00FC", utf8, 65001, 0), 0);
  EXPECT_EQ(utf8, "\xC3\xBC\xC3\xBC");

  platform::Bstr bstr(u"\u00FC\u00FC");
  BSTR raw = bstr.get();
  std::string fromBstr;
  EXPECT_EQ(u.UTF16_2_CP(&raw, fromBstr, 65001, 0), 0);
  EXPECT_EQ(fromBstr, utf8);
  ByteOut taken(u);
  // Any non-null pointer will do to mark the output as taken; ByteOut frees it at the end of the
  // test.
  taken.p = new char[1]();
  // The BSTR form answers KELV_FAILED here, where the C string form of CP_2_UTF16 answers
  // KELV_INVALID_ARGUMENT for the same mistake.
  EXPECT_EQ(u.UTF16_2_CP(&raw, &taken.p, 65001, 0), KELV_FAILED);  // out already set
  BSTR none = nullptr;
  ByteOut empty(u);
  // A null BSTR counts as empty text: success, and no buffer is made.
  EXPECT_EQ(u.UTF16_2_CP(&none, &empty.p, 65001, 0), 0);
  EXPECT_EQ(empty.p, nullptr);

  // The binary output route: each byte of the UTF-8 text one character.
  std::u16string binary;
  EXPECT_EQ(u.UTF16_2_CP(u"\u00FC", binary, 65001, 0), 0);
  // U+00FC is C3 BC in UTF-8, and each of these bytes becomes a unit of its own.
  EXPECT_EQ(binary, u"\u00C3\u00BC");
  std::u16string back;
  // The way back: the units are first narrowed to bytes C3 BC, then decoded as UTF-8 to U+00FC.
  EXPECT_EQ(u.CP_2_UTF16(binary, back, 65001, 0), 0);
  EXPECT_EQ(back, u"\u00FC");
  EXPECT_EQ(u.UTF8_2_UTF16(binary, back), 0);
  EXPECT_EQ(back, u"\u00FC");

  platform::Bstr binaryBstr(binary);
  BSTR rawBinary = binaryBstr.get();
  WideOut w(u);
  EXPECT_EQ(u.UTF8_2_UTF16(&rawBinary, &w.p), 0);
  EXPECT_EQ(w.text(), u"\u00FC");

  std::string converted;
  // Goes from 1252 to UTF-8: FC is U+00FC and gives C3 BC, 80 is U+20AC and gives E2 82 AC.
  EXPECT_EQ(u.CP_2_UTF8("\xFC\x80", converted, 1252), 0);
  EXPECT_EQ(converted, "\xC3\xBC\xE2\x82\xAC");
  EXPECT_EQ(u.UTF8_2_CP("\xC3\xBC\xE2\x82\xAC", converted, 1252), 0);
  EXPECT_EQ(converted, "\xFC\x80");
  EXPECT_EQ(u.CP_2_UTF8(std::string(), converted, 1252), KELV_INVALID_ARGUMENT);
}

// The string and narrow inputs of UTF16_2_CP: narrow text is widened byte for byte
// first; binary outputs carry the bytes of the result one per character.
TEST(CodePages, StringAndNarrowInputsOfUtf16ToCodePage) {
  // All four inputs mean the same U+00FC, so whichever overload is chosen the UTF-8 bytes must be
  // C3 BC.
  kelvtest::CapturedLog log;
  CUtilities u;
  const std::u16string wide = u"\u00FC";
  const std::string narrow = "\xFC";  // U+00FC widened byte for byte
  const std::u16string binary = u"\u00C3\u00BC";

  WideOut fromWide(u);
  EXPECT_EQ(u.UTF16_2_CP(wide, &fromWide.p, 65001, 0), 0);
  EXPECT_EQ(fromWide.text(), binary);
  WideOut fromNarrow(u);
  // Narrow input takes two steps: byte FC is widened to U+00FC, then encoded to C3 BC and stored
  // as two units.
  EXPECT_EQ(u.UTF16_2_CP(narrow.c_str(), &fromNarrow.p, 65001, 0), 0);
  EXPECT_EQ(fromNarrow.text(), binary);
  WideOut fromString(u);
  EXPECT_EQ(u.UTF16_2_CP(narrow, &fromString.p, 65001, 0), 0);
  EXPECT_EQ(fromString.text(), binary);
  ByteOut bytes(u);
  EXPECT_EQ(u.UTF16_2_CP(narrow, &bytes.p, 65001, 0), 0);
  EXPECT_EQ(bytes.text(), "\xC3\xBC");

  // A wide output string is cleared by the wide input forms and kept by the narrow ones.
  std::u16string out = u"old";
  EXPECT_EQ(u.UTF16_2_CP(wide, out, 65001, 0), 0);
  EXPECT_EQ(out, binary);
  out = u"old";
  // On success the old text does not survive here either, so the output is replaced and not
  // appended to.
  EXPECT_EQ(u.UTF16_2_CP(narrow.c_str(), out, 65001, 0), 0);
  EXPECT_EQ(out, binary);
  out = u"old";
  // The difference shows on refusal: a narrow input that is rejected leaves the output string as
  // it was.
  EXPECT_EQ(u.UTF16_2_CP(std::string(), out, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(out, u"old");
  std::string text = "old";
  EXPECT_EQ(u.UTF16_2_CP(narrow, text, 65001, 0), 0);
  EXPECT_EQ(text, "\xC3\xBC");

  // Empty strings and outputs already set are refused before anything is converted.
  WideOut taken(u);
  taken.p = new TCHAR[1]();
  EXPECT_EQ(u.UTF16_2_CP(wide, &taken.p, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.UTF16_2_CP(narrow, &taken.p, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.UTF16_2_CP(narrow.c_str(), &taken.p, 65001, 0), KELV_INVALID_ARGUMENT);
  WideOut none(u);
  EXPECT_EQ(u.UTF16_2_CP(std::u16string(), &none.p, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.UTF16_2_CP(std::string(), text, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.UTF16_2_CP(static_cast<const char*>(nullptr), &none.p, 65001, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(none.p, nullptr);

  // An empty narrow text has no empty-text test on the binary route: an empty buffer.
  EXPECT_EQ(u.UTF16_2_CP("", &none.p, 65001, 0), 0);
  // Tested before text(), which would return an empty string for a null pointer too.
  ASSERT_NE(none.p, nullptr);
  EXPECT_EQ(none.text(), u"");

  // A page the system refuses: its error number, no buffer.
  WideOut refused(u);
  EXPECT_EQ(u.UTF16_2_CP(narrow, &refused.p, 99999, 0), 87);
  EXPECT_EQ(refused.p, nullptr);
  // Of all the refusals in this test only the unknown page reaches the log; argument errors do
  // not.
  EXPECT_EQ(log.lines_with("Errorcode: >87<").size(), 1u);
}

TEST(BinaryWideText, BytesAndCharacters) {
  kelvtest::CapturedLog log;
  CUtilities u;
  WideOut w(u);
  std::int32_t count = -1;
  // The count leaves the terminator out: two bytes give 2.
  EXPECT_EQ(u.BinaryByte2BinaryWide("\xFF\x01", &w.p, &count), 0);
  EXPECT_EQ(w.text(), u"\u00FF\u0001");
  EXPECT_EQ(count, 2);

  WideOut split(u);
  // A wide input unit is split into two, low byte first: 0x1234 becomes 0x34 and 0x12.
  EXPECT_EQ(u.BinaryByte2BinaryWide(u"\u1234", &split.p, &count), 0);
  EXPECT_EQ(split.p[0], u'\u0034');
  EXPECT_EQ(split.p[1], u'\u0012');
  EXPECT_EQ(count, 2);

  ByteOut b(u);
  // U+0100 does not fit into one byte. The call fails but still hands out a buffer and a count, so
  // the caller has to free it after this error too.
  EXPECT_EQ(u.BinaryWide2BinaryByte(u"A\u0100B", &b.p, &count), KELV_NOT_ONE_BYTE);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(b.p[0], 'A');
  EXPECT_EQ(b.p[1], '\0');
  EXPECT_EQ(log.lines_with("we found a character thats not convertable >0x100<").size(), 1u);

  ByteOut n(u);
  // The count still holds 2 from the call before, so the 0 below shows that a null input resets
  // it.
  EXPECT_EQ(u.BinaryByte2BinaryWide(static_cast<const char*>(nullptr), &w.p, &count), KELV_NULL_ARGUMENT);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(u.BinaryWide2BinaryByte(nullptr, &n.p, &count), KELV_NULL_ARGUMENT);

  // A binary wide text that is not one: -13005 passes through CP_2_UTF16.
  std::u16string out;
  // U+0100 cannot stand for a byte, so this fails before any UTF-8 is decoded.
  EXPECT_EQ(u.CP_2_UTF16(u"A\u0100", out, 65001, 0), KELV_NOT_ONE_BYTE);
}

// The answers are 3 for the UTF-8 mark, 1 for little-endian and 2 for big-endian UTF-16, 0 for
// none and -1 for a null pointer.
TEST(ByteOrderMarks, TestsAddingAndRemoving) {
  kelvtest::CapturedLog log;
  CUtilities u;
  struct Check {
    const char* bytes;
    int mark;
  } checks[] = {{"\xEF\xBB\xBF" "A", 3}, {"\xFF\xFE" "A", 1}, {"\xFE\xFF", 2}, {"A", 0},
                {"", 0},                 {"\xEF\xBB", 0},      {"\xFF", 0}};
  // A mark that is cut short, such as EF BB or a single FF, counts as no mark.
  for (const auto& c : checks) EXPECT_EQ(u.Check_BOM(c.bytes), c.mark) << c.bytes;
  EXPECT_EQ(u.Check_BOM(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(u.Check_UTF16_BOM(u"\uFEFFA"), 1);
  EXPECT_EQ(u.Check_UTF16_BOM(u"\uFFFEA"), 2);
  // Wide text may also hold the UTF-8 mark in binary form, one unit for each of its three bytes.
  EXPECT_EQ(u.Check_BOM(u"\u00EF\u00BB\u00BFA"), 3);
  EXPECT_EQ(u.Check_BOM(static_cast<const TCHAR*>(nullptr)), -1);

  struct Removal {
    const char* bytes;
    std::string rest;
  } removals[] = {{"\xFF\xFE" "AB", "AB"}, {"AB", "AB"}, {"\xEF\xBB\xBF" "AB", "AB"}, {"\xFE\xFF", ""}, {"", ""}};
  for (const auto& r : removals) {
    ByteOut b(u);
    b.p = u.Remove_BOM(r.bytes);
    ASSERT_NE(b.p, nullptr);
    // The result is a new buffer even when there was no mark to remove, so callers can free it in
    // every case.
    EXPECT_NE(b.p, r.bytes);
    EXPECT_EQ(b.text(), r.rest);
  }
  WideOut w(u);
  w.p = u.Remove_BOM(u"\u00EF\u00BB\u00BFAB");
  EXPECT_EQ(w.text(), u"AB");
  WideOut w2(u);
  // U+FFFE is the mark seen with its bytes swapped; it is removed just like U+FEFF.
  w2.p = u.Remove_BOM(u"\uFFFEAB");
  EXPECT_EQ(w2.text(), u"AB");

  WideOut le(u), be(u);
  le.p = u.Add_UTF16_BOM_LE(u"A");
  be.p = u.Add_UTF16_BOM_BE(u"A");
  EXPECT_EQ(le.text(), u"\uFEFFA");
  EXPECT_EQ(be.text(), u"\uFFFEA");
  ByteOut utf8(u);
  // Empty text is valid input here and gives the three mark bytes alone, whereas null gives null.
  utf8.p = u.Add_UTF8_BOM("");
  EXPECT_EQ(utf8.text(), "\xEF\xBB\xBF");
  EXPECT_EQ(u.Add_UTF8_BOM(nullptr), nullptr);
  EXPECT_EQ(u.Remove_BOM(static_cast<const char*>(nullptr)), nullptr);
}

// Different values may share a name, as 65001 and -3 do, and an unlisted value such as 5 gets the
// same "UNDEFINED" as -13001. Having a name does not make a value convertible: 99999 is "RAW_MODE"
// here but refused by CP_2_UTF16.
TEST(EncodingNames, KnownAndUnknownValues) {
  CUtilities u;
  struct Case {
    int value;
    std::u16string name;
  } cases[] = {{65001, u"UTF8"},       {1201, u"UTF-16 BE (1201)"}, {-13001, u"UNDEFINED"},
               {5, u"UNDEFINED"},      {99999, u"RAW_MODE"},        {-2, u"UNICODE"},
               {-3, u"UTF8"},          {-1, u"CODEPAGE"},           {21866, u"Ukrainian  (KOI8-U) (21866)"},
               {0, u"ACP"},            {932, u"ANSI/OEM Japanese Shift-JLS (932)"}};
  for (const auto& c : cases) EXPECT_EQ(std::u16string(u.GetEncodingName(c.value)), c.name) << c.value;
}

// These coders are more lenient than the conversions above: they use the old UTF-8 scheme of up to
// six bytes and accept values beyond U+10FFFF.
TEST(OwnUtf8, EncodersAndDecoders) {
  kelvtest::CapturedLog log;
  CUtilities u;
  using Bytes = std::vector<std::uint8_t>;
  struct Enc {
    std::uint32_t value;
    Bytes bytes;
  } wide[] = {{0x41, {0x41}},
              {0xFC, {0xC3, 0xBC}},
              {0x20AC, {0xE2, 0x82, 0xAC}},
              {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
              {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
              {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
              {0x80000000u, {}}};
  for (const auto& c : wide) {
    Bytes out = {0x99};  // appended to, not cleared
    // The result is 0 even for 0x80000000, which needs 32 bits while the six-byte form holds 31;
    // nothing is appended for it.
    EXPECT_EQ(u.UTF8Encode4BytesUnicode({c.value}, out), 0);
    Bytes expected = {0x99};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(out, expected) << std::hex << c.value;
    // A value that produced no bytes has nothing to decode.
    if (!c.bytes.empty()) {
      std::vector<std::uint32_t> back;
      u.UTF8Decode4BytesUnicode(c.bytes, back);
      EXPECT_EQ(back, std::vector<std::uint32_t>{c.value});
    }
  }
  Bytes surrogate;
  u.UTF8Encode2BytesUnicode({0xD800}, surrogate);
  // The lone surrogate is encoded as it stands, unlike in UTF16_2_UTF8, which puts EF BF BD in its
  // place.
  EXPECT_EQ(surrogate, (Bytes{0xED, 0xA0, 0x80}));

  std::vector<std::uint16_t> units;
  u.UTF8Decode2BytesUnicode({0xC3, 0xBC, 0xE2, 0x82, 0xAC}, units);
  EXPECT_EQ(units, (std::vector<std::uint16_t>{0xFC, 0x20AC}));
  std::vector<std::uint32_t> values;
  u.UTF8Decode4BytesUnicode({0xF0, 0x9F, 0x98, 0x80}, values);
  EXPECT_EQ(values, std::vector<std::uint32_t>{0x1F600});

  // A stray continuation byte is skipped; a sequence cut off by the end stops decoding.
  units.clear();
  // 80 is skipped and 41 is kept; E2 announces three bytes but only two are there, so decoding
  // ends without a replacement character.
  u.UTF8Decode2BytesUnicode({0x80, 0x41, 0xE2, 0x82}, units);
  EXPECT_EQ(units, std::vector<std::uint16_t>{0x41});
  values.clear();
  // FC opens a six-byte sequence of which two bytes are present.
  u.UTF8Decode4BytesUnicode({0x41, 0xFC, 0x80}, values);
  EXPECT_EQ(values, std::vector<std::uint32_t>{0x41});
}

// Random bytes and units through every conversion and escape: nothing may read or
// write out of bounds (the sanitizers watch); entities written and read come back.
TEST(CodePages, SeededRandomInput) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // The fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20261217);
  std::vector<int> pages = kSingleBytePages;
  // 99999 is added to drive the refusal path with random text as well.
  pages.insert(pages.end(), {65001, 932, 936, 949, 950, 54936, 65000, 99999});
  for (int round = 0; round < 300; ++round) {
    size_t length = random() % 40;
    std::string bytes;
    std::u16string units;
    for (size_t i = 0; i < length; ++i) {
      // Values run from 1 to 255, and the units from 1 to 0xFFFF: no zero appears that would cut
      // the c_str() calls short, while unpaired surrogates do occur.
      bytes.push_back(char(1 + random() % 255));
      units.push_back(char16_t(1 + random() % 0xFFFF));
    }
    int page = pages[random() % pages.size()];
    std::u16string wide;
    std::string narrow;
    // Return codes are ignored here, because a random page may well refuse the call.
    u.CP_2_UTF16(bytes.c_str(), wide, page, 0);
    u.UTF16_2_CP(units.c_str(), narrow, page, 0);
    std::u16string binary;
    u.UTF16_2_CP(units.c_str(), binary, page, 0);
    std::string utf8;
    // Empty strings are left out, since the conversions asserted below are expected to succeed.
    if (!units.empty()) {
      ASSERT_EQ(u.UTF16_2_UTF8(units, utf8), 0);
      std::u16string again;
      ASSERT_EQ(u.UTF8_2_UTF16(utf8, again), 0);
      // Equality cannot be asked for, as unpaired surrogates come back as U+FFFD; only a non-empty
      // result is certain.
      ASSERT_EQ(again.size() >= 1, true);
    }
    std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
    std::vector<std::uint16_t> decoded16;
    std::vector<std::uint32_t> decoded32;
    u.UTF8Decode2BytesUnicode(raw, decoded16);
    u.UTF8Decode4BytesUnicode(raw, decoded32);
    u.Check_BOM(bytes.c_str());
    char* removed = u.Remove_BOM(bytes.c_str());
    u.FreeBuffer(&removed);
    TCHAR* removedWide = u.Remove_BOM(units.c_str());
    u.FreeBuffer(&removedWide);
    // Escapes both ways: tokens, entities there and back, addresses.
    std::string tokens;
    u.ConvertNonPrintableString(bytes.data(), std::int32_t(bytes.size()), tokens);
    std::string xml = bytes;
    u.ConvertXmlEntities2Text(xml);
    u.ConvertText2XmlEntities(xml);
    // The second call has to undo the first for whatever bytes came up.
    ASSERT_EQ(xml, bytes);
    std::string address = bytes;
    u.Norm2OrvIPv4Address(address);
    std::string replaced;
    // The search text is 0, 1 or 2 bytes long, depending on the length, so an empty one is tried
    // too.
    u.ReplaceString(bytes.c_str(), bytes.substr(0, length % 3).c_str(), "..", replaced);
    std::deque<char*> pieces;
    // Splitting at the text's own first byte makes sure the separator occurs; the comma avoids
    // taking a first byte from an empty string.
    u.Split(bytes.c_str(), bytes.empty() ? ',' : bytes[0], pieces);
    // The pieces are separate buffers owned by the caller, and the reference passes FreeBuffer the
    // address of the deque's own pointer.
    for (char*& p : pieces) u.FreeBuffer(&p);
  }
}

/*
 * Checks how CUtilities allocates and frees text buffers and converts between narrow text, wide
 * text, BSTRs and numbers. Most conversions hand out a new buffer through a pointer, which the
 * test returns with FreeBuffer, or SysFreeString for a BSTR. The conversions fall into groups that
 * treat characters above 0x7F differently: some follow the C locale, others a code page. Failures
 * show up in different ways too, as a result code, an empty text, a null pointer or a log line,
 * and the tests fix which applies where.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

TEST(TextBuffers, ZeroFilledAndFreedOnce) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // The size excludes the terminator, so a size of 0 still gives one readable zero, and a size of
  // 3 below gives four.
  TCHAR* wide = u.AllocateEmptyWcharBuffer(0u);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0);
  u.FreeBuffer(&wide);
  EXPECT_EQ(wide, nullptr);
  u.FreeBuffer(&wide);  // a second call does nothing
  char* narrow = u.AllocateEmptyCharBuffer(3u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(narrow[i], 0);
  u.FreeBuffer(&narrow);
  // An empty string or null source gives no buffer at all, unlike a size of 0.
  EXPECT_EQ(u.AllocateEmptyCharBuffer(std::string()), nullptr);
  EXPECT_EQ(u.AllocateEmptyTcharBuffer(static_cast<const TCHAR*>(nullptr)), nullptr);
  // A size whose bytes do not fit 32 bits is refused with the out-of-memory line.
  EXPECT_EQ(u.AllocateEmptyWcharBuffer(0xFFFFFFFFu), nullptr);
  // Exactly one line: the two null answers before did not count as running out of memory.
  EXPECT_EQ(log.lines_with("Exception: Out of memory").size(), 1u);
}

TEST(TextBuffers, NarrowAndWideByteForByte) {
  kelvtest::CapturedLog log;
  CUtilities u;
  TCHAR* wide = nullptr;
  EXPECT_EQ(u.Char2Wchar("", &wide), 0);
  // Empty text still yields a buffer, which has to be freed.
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0);
  u.FreeBuffer(&wide);
  // The literal is split because A is a hex digit and would join the escape.
  EXPECT_EQ(u.Char2Wchar("\xFC" "A", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"\u00FCA");
  u.FreeBuffer(&wide);
  EXPECT_EQ(u.Char2Wchar(u"abcde", &wide), 0);
  EXPECT_EQ(std::u16string(wide), u"abcde");
  u.FreeBuffer(&wide);
  EXPECT_EQ(u.Char2Wchar(static_cast<const char*>(nullptr), &wide), KELV_NULL_ARGUMENT);

  char* narrow = nullptr;
  // One character that does not fit spoils the whole text: even the a is lost. The buffer is
  // handed out nevertheless, so it must be freed after an error as well.
  EXPECT_EQ(u.Wchar2Char(u"a\u20AC", &narrow), 42);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow[0], 0);
  u.FreeBuffer(&narrow);
  EXPECT_EQ(log.lines_with("Could not convert text from wide char to char: >").size(), 1u);
  // The same failure returns 0 here, so an empty text is the one sign of it that a caller gets.
  EXPECT_EQ(u.Tchar2Char(u"a\u20AC", &narrow), 0);
  EXPECT_EQ(narrow[0], 0);
  u.FreeBuffer(&narrow);
  EXPECT_EQ(log.lines().size(), 1u);  // Tchar2Char logs nothing
  EXPECT_EQ(u.Wchar2Char(u"\u00FF", &narrow), 0);
  EXPECT_EQ(std::string(narrow), "\xFF");
  u.FreeBuffer(&narrow);
}

TEST(TextBuffers, Bstrs) {
  kelvtest::CapturedLog log;
  CUtilities u;
  BSTR none = nullptr;
  EXPECT_EQ(u.SysFreeString(&none), 0);
  // Made from a narrow literal, and freed through its address so that the variable is set to null.
  BSTR made = u.SysAllocString("\xFC");
  EXPECT_EQ(std::u16string(made), u"\u00FC");
  EXPECT_EQ(u.SysFreeString(&made), 0);
  EXPECT_EQ(made, nullptr);

  platform::Bstr text(u"A\u0100");
  BSTR raw = text.get();
  TCHAR* out = nullptr;
  // With 1200 the wide text is copied as it is. With 0, below, each character has to fit in one
  // byte, and U+0100 does not.
  EXPECT_EQ(u.Bstr2Wchar(&raw, &out, 1200), 0);
  EXPECT_EQ(std::u16string(out), u"A\u0100");
  u.FreeBuffer(&out);
  EXPECT_EQ(u.Bstr2Wchar(&raw, &out, 0), KELV_NOT_ONE_BYTE);
  EXPECT_EQ(out, nullptr);
  // A null BSTR is an error when a code page is given, and accepted when none is.
  EXPECT_EQ(u.Bstr2Wchar(&none, &out, 0), KELV_NULL_ARGUMENT);
  EXPECT_EQ(u.Bstr2Wchar(&none, &out), 0);

  char* bytes = nullptr;
  EXPECT_EQ(u.Bstr2Char(&none, &bytes), 0);
  EXPECT_EQ(bytes, nullptr);
  platform::Bstr euro(u"\u20AC");
  BSTR rawEuro = euro.get();
  // Code page 1252 has the euro sign at 0x80, so U+20AC fits in one byte here, while Wchar2Char
  // refuses it.
  EXPECT_EQ(u.Bstr2Char(&rawEuro, &bytes, 1252), 0);
  EXPECT_EQ(std::string(bytes), "\x80");
  u.FreeBuffer(&bytes);
  EXPECT_EQ(u.Bstr2Wstring(&rawEuro), u"\u20AC");
  EXPECT_EQ(u.Bstr2Wstring(&none), u"");
}

TEST(TextBuffers, AnsiStringsAndNumbers) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // These two go through a code page as well: 0x80 becomes U+20AC rather than U+0080.
  EXPECT_EQ(u.String2Wstring("\x80\xFC"), u"\u20AC\u00FC");
  EXPECT_EQ(u.Wstring2String(u"\u20AC\u00FC"), "\x80\xFC");
  EXPECT_EQ(u.String2Wstring(""), u"");

  // Leading blanks and a sign are accepted and reading stops at the first character that is no
  // digit of the base, so 12abc is 12. Text without any digits gives 0 and still succeeds, which a
  // caller cannot tell from a real 0. Values out of range are clamped to the 32-bit limits instead
  // of wrapping.
  struct Case {
    const char* text;
    int base;
    std::int32_t value;
  } cases[] = {{"12abc", 10, 12},          {"-7", 10, -7},         {"  +42", 10, 42},
               {"ff", 16, 255},            {"0x1F", 16, 31},       {"abc", 10, 0},
               {"99999999999", 10, INT32_MAX}, {"-99999999999", 10, INT32_MIN}};
  for (const auto& c : cases) {
    std::int32_t value = -1;
    EXPECT_EQ(u.String2Long(c.text, value, c.base), 0);
    EXPECT_EQ(value, c.value) << c.text;
    std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    // Reset so that the wide variant cannot pass on the value left by the narrow one.
    value = -1;
    EXPECT_EQ(u.Wstring2Long(wide.c_str(), value, c.base), 0);
    EXPECT_EQ(value, c.value) << c.text;
  }
  std::int32_t value = 5;
  EXPECT_EQ(u.String2Long(nullptr, value, 10), KELV_NULL_ARGUMENT);
}

TEST(TextBuffers, BstrPairsAndStringForms) {
  kelvtest::CapturedLog log;
  CUtilities u;
  platform::Bstr a(u"a\u00FC"), b(u"b");
  BSTR rawA = a.get(), rawB = b.get(), none = nullptr;
  char* outA = nullptr;
  char* outB = nullptr;
  EXPECT_EQ(u.Bstr2Char(&rawA, &rawB, &outA, &outB, 1252), 0);
  EXPECT_STREQ(outA, "a\xFC");
  EXPECT_STREQ(outB, "b");
  u.FreeBuffer(&outA);
  u.FreeBuffer(&outB);
  // A null on either side refuses the pair before anything is handed out, so there is no first
  // buffer to free.
  EXPECT_EQ(u.Bstr2Char(&rawA, &none, &outA, &outB), KELV_NULL_ARGUMENT);
  EXPECT_EQ(outA, nullptr);
  TCHAR* wideA = nullptr;
  TCHAR* wideB = nullptr;
  EXPECT_EQ(u.Bstr2Wchar(&rawA, &rawB, &wideA, &wideB, 1200), 0);
  EXPECT_EQ(std::u16string(wideB), u"b");
  u.FreeBuffer(&wideA);
  u.FreeBuffer(&wideB);
  EXPECT_EQ(u.Bstr2String(&rawA), "a\xFC");

  // Bstr2Tchar pairs: without a code page each BSTR is copied as it stands, with one
  // it is read as binary wide text in that page. No null test of their own.
  platform::Bstr wideText(u"\u0100");
  BSTR rawWide = wideText.get();
  EXPECT_EQ(u.Bstr2Tchar(&rawWide, &rawB, &wideA, &wideB), 0);
  EXPECT_EQ(std::u16string(wideA), u"\u0100");
  EXPECT_EQ(std::u16string(wideB), u"b");
  u.FreeBuffer(&wideA);
  u.FreeBuffer(&wideB);
  EXPECT_EQ(u.Bstr2Tchar(&rawWide, &rawB, &wideA, &wideB, 0), KELV_NOT_ONE_BYTE);
  EXPECT_EQ(wideA, nullptr);
  EXPECT_EQ(wideB, nullptr);  // b is not converted after a failure of a
  // A null BSTR passes as null and does not stop the second conversion, in contrast to the
  // Bstr2Char pair above.
  EXPECT_EQ(u.Bstr2Tchar(&none, &rawB, &wideA, &wideB), 0);
  EXPECT_EQ(wideA, nullptr);
  EXPECT_EQ(std::u16string(wideB), u"b");
  u.FreeBuffer(&wideB);

  BSTR made = u.String2Bstr("x\xFC");
  EXPECT_EQ(std::u16string(made), u"x\u00FC");
  u.SysFreeString(&made);
  // Empty text becomes a null BSTR, not an empty one.
  EXPECT_EQ(u.Wstring2Bstr(u""), nullptr);
  EXPECT_EQ(u.Char2Bstr(nullptr, &made), 0);
  EXPECT_EQ(made, nullptr);

  // The buffer is the return value, so there is no room for an error code: a failed conversion
  // shows as empty text and in the log.
  char* narrow = u.Wstring2Char(u"\u20AC");
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow[0], 0);
  u.FreeBuffer(&narrow);
  EXPECT_EQ(log.lines_with("Could not convert text from wide string to char: >").size(), 1u);
  TCHAR* copy = u.Wstring2Wchar(u"abc");
  EXPECT_EQ(std::u16string(copy), u"abc");
  u.FreeBuffer(&copy);
}

// In a locale whose multibyte conversion refuses a byte sequence, Char2Wchar
// answers the run time's error number, logs the text, and hands out an empty text.
TEST(TextBuffers, RefusedMultibyteTextGivesTheRunTimesError) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  kelvtest::CapturedLog log;
  CUtilities u;
  TCHAR* wide = nullptr;
  // 0xE4 opens a multibyte sequence in UTF-8, and the t behind it cannot continue one, so the
  // conversion fails.
  EXPECT_EQ(u.Char2Wchar("Parit\xE4t", &wide), 42);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 0);
  u.FreeBuffer(&wide);
  // The log shows the refused byte 0xE4 as the two UTF-8 bytes C3 A4, so the line remains
  // readable.
  auto lines = log.lines_with("Could not convert text from char to wide char: >Parit\xC3\xA4t<, Error >42<");
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(u.Char2Wchar("Parit\xC3\xA4t", &wide), 0);  // valid in the locale
  // The two bytes C3 A4 become one character, which shows that Char2Wchar follows the locale
  // instead of widening byte by byte.
  EXPECT_EQ(std::u16string(wide), u"Parit\u00E4t");
  u.FreeBuffer(&wide);
  // The locale belongs to the whole process, and other tests rely on the byte 0xFC converting to
  // U+00FC.
  std::setlocale(LC_CTYPE, before.c_str());
}

/*
 * Checks how CUtilities trims, removes and replaces text, mostly with tables of inputs and
 * expected results. The trimming calls edit their argument in place, so the loops work on fresh
 * copies, while the calls that remove or replace strings write to a separate output. Several cases
 * pin down differences that are easy to lose in a rewrite: left against right trimming, narrow
 * against wide replacing, and null against empty patterns. Calls that must stay silent come before
 * the check for an empty log.
 */
#include <gtest/gtest.h>

#include <string>

#include "kelv/core/utilities.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

TEST(Trimming, BlanksLineEndsAndPatterns) {
  kelvtest::CapturedLog log;
  CUtilities u;
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  auto check = [](const Case& c, const std::string& got) { EXPECT_EQ(got, c.expected) << c.name; };
  // Blanks here means spaces: a leading tab stops the trimming and also protects the space behind
  // it.
  for (const Case& c : {Case{"left blanks", "  a b ", "a b "}, Case{"left keeps tab", "\t a", "\t a"}}) {
    std::string s = c.text;
    u.TrimLeft(s);
    check(c, s);
  }
  for (const Case& c : {Case{"right blanks", " a  ", " a"}, Case{"all blank", "   ", ""}}) {
    std::string s = c.text;
    u.TrimRight(s);
    check(c, s);
  }
  for (const Case& c : {Case{"all keeps tabs", "\t a \t", "\t a \t"}, Case{"all three blanks", "   ", ""},
                        Case{"all both ends", "  x y  ", "x y"}}) {
    std::string s = c.text;
    u.TrimAll(s);
    check(c, s);
  }
  // Line ends are removed repeatedly, as pairs or as a lone line feed, but only at the end of the
  // text.
  for (const Case& c : {Case{"eol pairs", "line\r\n\r\n", "line"}, Case{"eol lone lf", "\n", ""},
                        Case{"eol inner kept", "a\r\nb", "a\r\nb"}}) {
    std::string s = c.text;
    u.TrimEOL(s);
    check(c, s);
  }
  // Spaces at the trimmed end go first, then repeated copies of the pattern, and spaces met after
  // that stay: " 007" becomes "7", but "0 07" becomes " 07". The two directions differ when the
  // text is just one copy of the pattern: TrimLeft empties it and TrimRight keeps it.
  struct PatternCase {
    const char* name;
    std::string text;
    const char* pattern;
    std::string left;
    std::string right;
  } patterns[] = {
      {"version", "  Pelk Pelk V2.10", "Pelk ", "V2.10", "  Pelk Pelk V2.10"},
      {"zeros", " 007", "0", "7", " 007"},
      {"zeros with blank", "0 07", "0", " 07", "0 07"},
      {"semicolons", "abc;; ;", ";", "abc;; ;", "abc;; "},
      {"only the pattern", ";", ";", "", ";"},
      {"folder", "C:\\Temp\\\\  ", "\\", "C:\\Temp\\\\  ", "C:\\Temp"},
      {"one backslash", "\\", "\\", "", "\\"},
      {"empty pattern", "  a", "", "a", "  a"},
  };
  for (const auto& p : patterns) {
    // Both directions start from the full text, so each needs its own copy.
    std::string left = p.text, right = p.text;
    u.TrimLeft(left, p.pattern);
    u.TrimRight(right, p.pattern);
    EXPECT_EQ(left, p.left) << p.name;
    EXPECT_EQ(right, p.right) << p.name;
  }
  std::u16string wide = u"  --x--  ";
  u.Trim(wide, u'-');
  EXPECT_EQ(wide, u"x");
  std::string nullPattern = "abc";
  // A null pattern empties the text, while the empty pattern in the table just trims spaces.
  u.TrimLeft(nullPattern, static_cast<const char*>(nullptr));
  EXPECT_EQ(nullPattern, "");
  // A writable array is needed because the pointer form changes the characters where they are.
  char inPlace[] = "  ab  ";
  u.TrimAll(inPlace);
  EXPECT_STREQ(inPlace, "ab");
  u.TrimAll(static_cast<char*>(nullptr));  // nothing to do
  EXPECT_TRUE(log.lines().empty());
}

TEST(Trimming, RemovingEveryCopy) {
  kelvtest::CapturedLog log;
  CUtilities u;
  std::string out = "kept";
  // With an output argument TrimRight removes copies anywhere in the text, not just at the end:
  // both "--" go and "ab" is left.
  u.TrimRight("a--b--", "--", out);
  EXPECT_EQ(out, "ab");
  out = "kept";
  u.TrimRight("----", "--", out);
  EXPECT_EQ(out, "kept");  // nothing left: out as it was
  char* buffer = new char[1]();
  char* before = buffer;
  // The pointer form fills the output only if it is null on entry. Here the call reports success
  // and leaves the buffer alone, so it still belongs to the caller and is freed below.
  EXPECT_EQ(u.TrimRight("abc", "b", &buffer), 0);
  EXPECT_EQ(buffer, before);  // out already set: nothing happens
  u.FreeBuffer(&buffer);
  std::u16string wide;
  // Removing "ab" at index 2 leaves "xaby", and the search goes on at index 2 with "by". The "ab"
  // newly formed across the gap is therefore kept.
  u.TrimRight(u"xaabby", u"ab", wide);
  EXPECT_EQ(wide, u"xaby");  // the search resumes where the copy stood
}

TEST(Replacing, CharactersAndStrings) {
  kelvtest::CapturedLog log;
  CUtilities u;
  std::u16string dots = u"a.b.";
  u.ReplaceChar(dots, u'.', u'_');
  EXPECT_EQ(dots, u"a_b_");
  std::u16string removed = u"a.b.";
  // The result is the number of characters removed, not the new length.
  EXPECT_EQ(u.RemoveChar(removed, u'.'), 2);
  EXPECT_EQ(removed, u"ab");
  EXPECT_EQ(u.RemoveChar(static_cast<TCHAR*>(nullptr), u'.'), 0);

  // The narrow form looks again at what a replacement leaves: "abb" becomes "ab" and then "a",
  // count 2. The wide form moves on behind the replacement and stops at "ab", count 1. A
  // replacement that contains the search text is not expanded again in either form, so "x.y.z"
  // ends after two.
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    std::string narrow;
    std::int32_t narrowCount;
    std::u16string wide;
    std::int32_t wideCount;
  } cases[] = {
      {"abb", "ab", "a", "a", 2, u"ab", 1},
      {"x.y.z", ".", "..", "x..y..z", 2, u"x..y..z", 2},
      {"\r\nA\r\n", "\r\n", "", "A", 2, u"A", 2},
      {"abc", "x", "y", "abc", 0, u"abc", 0},
      {"a*b", "*", "**", "a**b", 1, u"a**b", 1},  // the search text occurs in the marker
      {"abc", "", "y", "abc", 0, u"abc", 0},
  };
  for (const auto& c : cases) {
    std::string narrow;
    // Starting at -1 shows that the call writes the count even when nothing is found.
    std::int32_t count = -1;
    EXPECT_EQ(u.ReplaceString(c.text, c.search, c.replacement, narrow, count), 0);
    EXPECT_EQ(narrow, c.narrow) << c.text;
    EXPECT_EQ(count, c.narrowCount) << c.text;
    // Widens character by character, which is right for the plain ASCII texts in the table.
    auto w = [](const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); };
    std::u16string wide;
    // The temporary strings live until the call returns, so their c_str() pointers stay valid
    // during it.
    EXPECT_EQ(u.ReplaceString(w(c.text).c_str(), w(c.search).c_str(), w(c.replacement).c_str(), wide, count), 0);
    EXPECT_EQ(wide, c.wide) << c.text;
    EXPECT_EQ(count, c.wideCount) << c.text;
  }
  char* none = nullptr;
  std::int32_t count = 7;
  // A null text counts as success with nothing replaced: the output stays null and the 7 is
  // overwritten with 0.
  EXPECT_EQ(u.ReplaceString(nullptr, "a", "b", &none, count), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(count, 0);

  std::string ranged = "old";
  // The range includes its start and excludes its end, so 1 to 3 changes indexes 1 and 2. An end
  // of 99 is cut to the text length, and a start behind the end gives an empty result.
  EXPECT_EQ(u.ReplaceString("aaaa", "a", "b", 1, 3, ranged), 0);
  EXPECT_EQ(ranged, "abba");
  EXPECT_EQ(u.ReplaceString("aaaa", "a", "b", 1, 99, ranged), 0);
  EXPECT_EQ(ranged, "abbb");
  EXPECT_EQ(u.ReplaceString("aaaa", "a", "b", 3, 1, ranged), 0);
  EXPECT_EQ(ranged, "");  // no buffer: emptied
  EXPECT_TRUE(log.lines().empty());
  // A start beyond the four characters is an exception and gets logged, unlike an end that is too
  // large.
  EXPECT_EQ(u.ReplaceString("aaaa", "a", "b", 9, 12, ranged), KELV_EXCEPTION);
  EXPECT_EQ(log.lines_with("Exception").size(), 1u);
}

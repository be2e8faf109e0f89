/*
 * Checks CUtilities' text helpers in their narrow and UTF-16 forms by comparing return values,
 * output arguments and logged lines. Each test builds its own utilities object after a log
 * capture, and the captured lines add up over the whole test. That is why a check for an empty log
 * has to come before the first call that is expected to log. Buffers that Split hands out are
 * drained through one helper before the deque is used again.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kelv/core/utilities.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

namespace {
// Copies the text of a piece first and frees it afterwards, since the buffer can't be read once
// FreeBuffer has had it. Clearing the deque at the end drops the old pointers, so the next Split
// can fill the same deque.
template <typename Char>
std::vector<std::basic_string<Char>> Take(CUtilities& u, std::deque<Char*>& pieces) {
  std::vector<std::basic_string<Char>> out;
  for (Char*& p : pieces) {
    out.emplace_back(p);
    u.FreeBuffer(&p);
  }
  pieces.clear();
  return out;
}
}  // namespace

TEST(TextEditing, FormatCompareFindAndCase) {
  kelvtest::CapturedLog log;
  CUtilities u;
  EXPECT_EQ(u.Format("%s-%04d", "a", 7), "a-0007");
  EXPECT_EQ(u.Format(u"%s=%ld", u"x", std::int32_t(-3)), u"x=-3");
  // Overlong output is cut and not refused: 30000 characters go in and 20479 come out.
  EXPECT_EQ(u.Format(std::u16string(30000, u'a').c_str()).size(), 20479u);
  EXPECT_EQ(u.Format(u""), u"");
  // The capture covers the four Format calls above, so a count of one also shows that the others
  // added no such line.
  EXPECT_EQ(log.lines_with("Format error >0<, errno define in ERRNO.H").size(), 1u);

  EXPECT_EQ(u.Compare(u"a", u"b"), -1);
  EXPECT_EQ(u.Compare(std::u16string(u"b"), std::u16string(u"a")), 1);
  EXPECT_EQ(u.Compare(u"\uFFFF", u"a"), 1);  // code units, not locale order
  EXPECT_EQ(u.Compare(nullptr, u"a"), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.CompareNoCase(u"ABC", u"abc"), 0);
  // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61). Folding to lower case puts it before the
  // letters, folding to upper case would put it after them and turn the result into 1.
  EXPECT_EQ(u.CompareNoCase(u"_", u"a"), -1);  // letters compared in lower case

  std::deque<std::int32_t> positions = {99};
  // After the match at 0 the search goes on at 2, so the overlapping match at 1 is not reported.
  // The 99 put in beforehand shows that a successful call keeps earlier entries, while the null
  // argument below empties the list.
  EXPECT_EQ(u.Find("aaaa", "aa", positions), 0);
  EXPECT_EQ(positions, (std::deque<std::int32_t>{99, 0, 2}));  // appended, no overlaps
  EXPECT_EQ(u.Find(u"xx", nullptr, positions), KELV_NULL_ARGUMENT);
  EXPECT_TRUE(positions.empty());

  EXPECT_EQ(u.Lower(std::u16string(u"AbC\u00C4")), u"abc\u00C4");
  EXPECT_EQ(u.Upper(std::u16string(u"abc")), u"ABC");
  EXPECT_EQ(u.Lower(static_cast<const TCHAR*>(nullptr)), nullptr);
}

TEST(TextEditing, Fields) {
  kelvtest::CapturedLog log;
  CUtilities u;
  // Indexes count from 0 and empty fields count too: "x--y----z" holds x, y, an empty field and z.
  // An index past the end also gives an empty string, so the caller can't tell it from an empty
  // field.
  struct Case {
    const TCHAR* separator;
    const TCHAR* text;
    std::int32_t index;
    std::u16string field;
  } cases[] = {{u"|", u"a|b|c", 0, u"a"},   {u"|", u"a|b|c", 2, u"c"},      {u"|", u"a|b|c", 3, u""},
               {u"|", u"|a|", 0, u""},      {u"|", u"|a|", 1, u"a"},        {u"|", u"|a|", 2, u""},
               {u"--", u"x--y----z", 1, u"y"}, {u"--", u"x--y----z", 2, u""}, {u"--", u"x--y----z", 3, u"z"}};
  for (const auto& c : cases) EXPECT_EQ(u.GetField(c.separator, c.index, c.text), c.field) << c.index;
  EXPECT_TRUE(log.lines().empty());
  // A negative index takes the exception path: the whole text comes back and one line is logged,
  // unlike an index that is too large.
  EXPECT_EQ(u.GetFieldByChar(u'|', -1, u"a|b"), u"a|b");
  EXPECT_EQ(log.lines_with("Exception").size(), 1u);
  // The count is the number of separators plus one, hence 3 for two bars and 1 for an empty text.
  EXPECT_EQ(u.GetFieldCountByChar(u'|', u"|a|"), 3);
  EXPECT_EQ(u.GetFieldCount(u"|", u""), 1);
  EXPECT_EQ(u.GetFieldCount(u"|", u"abc"), 1);
}

TEST(TextEditing, SplitAndPaths) {
  kelvtest::CapturedLog log;
  CUtilities u;
  std::deque<char*> pieces;
  // Blanks around a piece are stripped and empty pieces dropped, so five comma-separated parts
  // give four strings. GetField, in contrast, keeps empty fields.
  EXPECT_EQ(u.Split("  10 , 1,,2 ,3", ',', pieces), 0);
  EXPECT_EQ(Take(u, pieces), (std::vector<std::string>{"10", "1", "2", "3"}));
  EXPECT_EQ(u.Split("1..2.3.4", '.', pieces), 0);
  EXPECT_EQ(Take(u, pieces).size(), 4u);
  std::deque<TCHAR*> wide;
  EXPECT_EQ(u.Split(u"a , b ,", u',', wide), 0);
  EXPECT_EQ(Take(u, wide), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(u.Split("", ',', pieces), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.Split("a", '\0', pieces), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(u.Split(static_cast<const char*>(nullptr), ',', pieces), KELV_NULL_ARGUMENT);
  EXPECT_TRUE(log.lines().empty());
  // A text of blanks passes the argument checks and fails later with a logged exception, whereas
  // the three bad arguments above return their codes without logging.
  EXPECT_EQ(u.Split("   ", ',', pieces), KELV_EXCEPTION);
  EXPECT_TRUE(pieces.empty());
  EXPECT_EQ(log.lines_with("Exception").size(), 1u);

  std::u16string drive, folder, name, extension;
  EXPECT_EQ(u.SplitPath(u"C:\\Data\\log.txt", drive, folder, name, extension), 0);
  EXPECT_EQ(drive + u"|" + folder + u"|" + name + u"|" + extension, u"C:|\\Data\\|log|txt");
  // 3 + 257 makes 260 characters, the longest path accepted here; 261 fails below. The next path
  // has 5 + 250 + 4 = 259 and is split normally.
  EXPECT_EQ(u.SplitPath(u"C:\\" + std::u16string(257, u'a'), drive, folder, name, extension), 0);  // 260
  EXPECT_EQ(name.size(), 0u);  // a name beyond the splitter's room gives no parts
  EXPECT_EQ(u.SplitPath(u"C:\\a\\" + std::u16string(250, u'b') + u".txt", drive, folder, name, extension), 0);
  EXPECT_EQ(extension, u"txt");
  EXPECT_EQ(u.SplitPath(std::u16string(261, u'a'), drive, folder, name, extension), KELV_FAILED);

  // The last argument picks the separator, 1 for a backslash and 2 for a slash, and one already at
  // the end of the folder is not doubled. The value 3 matches neither: the parts are joined as
  // they are and a line is logged.
  EXPECT_EQ(u.PathAdd(std::u16string(u"C:\\Logs\\"), std::u16string(u"trace.log"), 1), u"C:\\Logs\\trace.log");
  EXPECT_EQ(u.PathAdd(std::u16string(u""), std::u16string(u"a.txt"), 1), u"a.txt");
  EXPECT_EQ(u.PathAdd(std::u16string(u"/var/"), std::u16string(u"a"), 2), u"/var/a");
  EXPECT_EQ(u.PathAdd(std::u16string(u"x"), std::u16string(u"a"), 3), u"xa");
  EXPECT_EQ(log.lines_with("You reached a point where you should never be").size(), 1u);
  // The signed type matters: as std::uint32_t, -1 would be 4294967295 and win over 2.
  EXPECT_EQ(CUtilities::Max(std::int32_t(-1), std::int32_t(2)), 2);
  EXPECT_EQ(CUtilities::Min(std::uint32_t(1), std::uint32_t(2)), 1u);
}

// Which files the old-log deletion takes by age and extension, that it stays inside
// the log folder, and where deleted files go.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "file_match.h"
#include "log_age.h"
#include "log_files.h"
#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "platform/text.h"

namespace tracedir {
namespace {

namespace fs = std::filesystem;

// A file below the log folder C:\Logs, last written at `written` (seconds, UTC).
void makeFile(const std::string& relative, std::time_t written = std::time(nullptr)) {
  // The relative name is joined with "/", so callers write subfolders as "sub/b.log"; missing
  // parent folders are made on the way.
  std::string native = platform::to_native_path("C:\\Logs") + "/" + relative;
  fs::create_directories(fs::path(native).parent_path());
  std::ofstream(native) << "x";
  // Access and modification time are both set, and only after the content is written, since
  // writing would set the modification time back to now.
  struct timespec times[2] = {{written, 0}, {written, 0}};
  // A failed ASSERT returns from this helper only; the calling test runs on with the failure
  // recorded.
  ASSERT_EQ(::utimensat(AT_FDCWD, native.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The collected paths below C:\Logs, sorted, with "/" for readability.
std::vector<std::string> collect(const FileUtils::CFileMatch& filter) {
  std::vector<std::u16string> paths;
  CollectFiles(u"C:\\Logs", paths, filter);
  std::vector<std::string> names;
  for (const auto& p : paths) {
    // Cuts the 8 characters of the folder prefix: "C:\Logs\sub\b.log" becomes "sub\b.log". The
    // prefix itself is not checked, so this holds only for paths below that folder.
    std::string name = platform::utf16_to_utf8(p.substr(std::u16string_view(u"C:\\Logs\\").size()));
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(name);
  }
  // Sorting frees the comparisons from the order in which the folder is walked; expected lists
  // must therefore be written in byte order, where ".hidden.log" comes before "a.log".
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

TEST(ExtensionList, IsLowerCaseTrimmedAndWithoutEmptyPieces) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> list;
  };
  // Blanks around a piece go and a piece of blanks alone is dropped, but a leading dot is kept:
  // ".log" stays ".log" and is not turned into "log".
  const Case cases[] = {
      {u" LOG ; ;Zip ", {u"log", u"zip"}},
      {u"zip;log;commlog", {u"zip", u"log", u"commlog"}},
      {u"", {}},
      {u" ; ;", {}},
      {u".log", {u".log"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FileUtils::ParseExtensionList(c.text), c.list) << platform::utf16_to_utf8(c.text);
  // The plain splitter keeps empty pieces, even the one after the last separator, so "a;;b;" gives
  // four; dropping them is left to the extension list.
  EXPECT_EQ(FileUtils::SplitText(u"a;;b;", u';'), (std::vector<std::u16string>{u"a", u"", u"b", u""}));
}

TEST(CollectFiles, DefaultExtensionsTakeEveryAgeAndOnlyThoseExtensions) {
  platform::TestRoot root;
  // The last extension alone decides, in either case of letters: "b.ZIP" is taken, while
  // "trace.log.1" counts as "1" and is not. A leading dot does not hide ".hidden.log". The write
  // time 0 lies far in the past and plays no part in this filter.
  for (const char* name : {"a.log", "b.ZIP", "c.commlog", "sub/deep/d.LOG", "trace.log.1", "trace", "e.txt", ".hidden.log"})
    makeFile(name, 0);
  // A folder whose name fits the extension must not show up among the files.
  fs::create_directories(platform::to_native_path("C:\\Logs\\x.log"));
  EXPECT_EQ(collect(FileUtils::CFileMatchExtension(FileUtils::ParseExtensionList(u"zip;log;commlog"))),
            (Names{".hidden.log", "a.log", "b.ZIP", "c.commlog", "sub/deep/d.LOG"}));
  // An empty list matches no file at all; it does not mean "every extension".
  EXPECT_EQ(collect(FileUtils::CFileMatchExtension({})), Names{});
}

TEST(CollectFiles, AgeBoundIsLocalMidnight) {
  platform::TestRoot root;
  LogDate today = TodayLocal();
  // Three days back: the bound is the picked date + 1 day, i.e. midnight of the day
  // before yesterday.
  LogDate picked = AddDays(today, -3);
  // The bound is the first second after the picked day, so that whole day counts as old. With
  // today the 10th, the 7th is picked and the bound is the 8th at 00:00.
  std::time_t bound = LocalMidnight(AddDays(picked, 1));
  EXPECT_EQ(AgeText(DaysBetween(picked, today)), u"older than 3 days");
  makeFile("old.log", LocalMidnight(picked) + 3600);
  // The comparison is strict: one second below the bound is taken, a file written exactly at the
  // bound stays.
  makeFile("just-before.log", bound - 1);
  makeFile("at-bound.log", bound);
  makeFile("yesterday-late.log", LocalMidnight(today) - 3600);
  // Old enough but with the wrong extension: both conditions have to hold.
  makeFile("old.txt", LocalMidnight(picked));
  EXPECT_EQ(collect(FileUtils::CFileMatchDateAndExtension(bound, {u"log"})), (Names{"just-before.log", "old.log"}));
}

TEST(LogAge, TextsAndDates) {
  // Zero and negative day counts mean no age limit, 1 and 2 have wordings of their own, and from 3
  // on the number is put into the text.
  const std::pair<int, const char16_t*> texts[] = {
      {-1, u"all files"}, {0, u"all files"}, {1, u"older than today"}, {2, u"older than yesterday"}, {3, u"older than 3 days"}, {400, u"older than 400 days"}};
  for (auto [days, text] : texts) EXPECT_EQ(AgeText(days), text) << days;

  // Steps over a leap day and over a year's end, where adding to the day field alone would give a
  // date that does not exist.
  EXPECT_EQ(AddDays({2024, 3, 1}, -1), (LogDate{2024, 2, 29}));
  EXPECT_EQ(AddDays({2023, 12, 31}, 1), (LogDate{2024, 1, 1}));
  EXPECT_EQ(DaysBetween({1990, 1, 1}, {1991, 1, 1}), 365);
  LogDate parsed;
  EXPECT_TRUE(ParseLogDate(u"2024-02-29", &parsed));
  EXPECT_EQ(parsed, (LogDate{2024, 2, 29}));
  // Month and day need two digits, and the date must exist: 2023 has no 29 February and April has
  // no 31st.
  for (const char16_t* bad : {u"2023-02-29", u"2024-13-01", u"2024-4-1", u"", u"2024-04-31"})
    EXPECT_FALSE(ParseLogDate(bad, &parsed)) << platform::utf16_to_utf8(bad);

  // At 00:30 a date worked out in a time zone just one hour behind would still be the 16th.
  testkit::TestClock clock(testkit::Time(2026, 12, 17, 0, 30));
  EXPECT_EQ(TodayLocal(), (LogDate{2026, 12, 17}));
}

TEST(CollectFiles, NeverLeavesTheFolderThroughALink) {
  platform::TestRoot root;
  makeFile("own.log");
  std::string outside = platform::to_native_path("C:\\Outside");
  fs::create_directories(outside);
  // The name fits the "log" filter used below, so nothing but the handling of links keeps this
  // file out of the result.
  std::ofstream(outside + "/precious.log") << "keep";
  std::string logs = platform::to_native_path("C:\\Logs");
  fs::create_directory_symlink(outside, logs + "/escape");
  fs::create_symlink(outside + "/precious.log", logs + "/file-link.log");
  // A link back to its own parent: a walk that followed it would meet "own.log" again and again
  // under ever longer paths.
  fs::create_directory_symlink(logs, logs + "/loop");

  EXPECT_EQ(collect(FileUtils::CFileMatchExtension({u"log"})), Names{"own.log"});

  // A path that became a link after it was collected is left alone too.
  std::vector<std::u16string> failed = DeleteFiles({u"C:\\Logs\\file-link.log", u"C:\\Logs\\escape"}, false);
  // Links are not skipped in silence: both the file link and the folder link come back in the list
  // of paths that were not deleted.
  EXPECT_EQ(failed.size(), 2u);
  EXPECT_TRUE(fs::exists(outside + "/precious.log"));
}

TEST(DeleteFiles, ForGoodOrIntoTheRecycleBinKeepingFolders) {
  platform::TestRoot root;
  makeFile("a.log");
  makeFile("sub/b.log");
  std::vector<std::u16string> paths;
  CollectFiles(u"C:\\Logs", paths, FileUtils::CFileMatchExtension({u"log"}));
  ASSERT_EQ(paths.size(), 2u);
  // The second argument chooses the way: true moves the files to the recycle bin, false deletes
  // them for good. An empty answer means that every path was dealt with.
  EXPECT_TRUE(DeleteFiles(paths, true).empty());
  std::string logs = platform::to_native_path("C:\\Logs");
  EXPECT_FALSE(fs::exists(logs + "/a.log"));
  // Its only file is gone, yet the emptied folder stays.
  EXPECT_TRUE(fs::is_directory(logs + "/sub"));
  // The files are in the recycle bin below the path they came from.
  std::vector<std::string> binned;
  for (const auto& e : fs::recursive_directory_iterator(platform::to_native_path(std::u16string_view(kRecycleBin))))
    if (e.is_regular_file()) binned.push_back(fs::relative(e.path(), platform::to_native_path(std::u16string_view(kRecycleBin))).string());
  std::sort(binned.begin(), binned.end());
  ASSERT_EQ(binned.size(), 2u);
  // The match is on the tail of the path because the bin puts a part of its own in front; the
  // drive "C:" appears there as the folder "C".
  EXPECT_NE(binned[0].find("/C/Logs/a.log"), std::string::npos) << binned[0];
  EXPECT_NE(binned[1].find("/C/Logs/sub/b.log"), std::string::npos) << binned[1];

  makeFile("c.log");
  EXPECT_TRUE(DeleteFiles({u"C:\\Logs\\c.log"}, false).empty());
  EXPECT_FALSE(fs::exists(logs + "/c.log"));
  // A file that is already gone counts as a failure, and its path is given back just as it was
  // passed in.
  EXPECT_EQ(DeleteFiles({u"C:\\Logs\\c.log"}, false), std::vector<std::u16string>{u"C:\\Logs\\c.log"});
}

}  // namespace
}  // namespace tracedir

// The communication trace: file names and lines, continuing the day's files,
// moving old files aside, day change, size limit, and deleting old traces.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "tavo_aedv_log.h"
#include "tel_test_support.h"

namespace {

// The result of the read is dropped, so a failed read does not stop the test here; it shows up as
// a difference in the content the caller compares.
std::string ReadFile(const std::string& path) {
  std::string out;
  platform::read_whole_file(path, &out);
  return out;
}

// Sets a file's last-write time.
void SetWritten(const std::string& windowsPath, std::int64_t unixMs) {
  // Access time and last-write time get the same value. Milliseconds are split into whole seconds
  // and the rest in nanoseconds: 1500 becomes 1 s and 500000000 ns.
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = unixMs / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (unixMs % 1000) * 1000000;
  // A failed ASSERT in a helper leaves just the helper; the calling test still goes on, with a
  // wrong file time. The path in the message tells which file it was.
  ASSERT_EQ(utimensat(AT_FDCWD, platform::to_native_path(windowsPath).c_str(), times, 0), 0) << windowsPath;
}

// The traces go to D:\trace; the clock stands at 05.03.2024 14:07:09.042.
class AedvLogTest : public TelTest {
 protected:
  // The trace constructors in these tests are given no folder, so the registry value and the
  // folder itself have to be in place before a test body makes its first trace.
  AedvLogTest() : clock_(testkit::Time(2024, 3, 5, 14, 7, 9, 42)) {
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "D:\\trace");
    platform::create_directories("D:\\trace");
  }
  // A file written at the clock's time (or `unixMs`).
  void MakeFile(const std::string& name, size_t size, std::int64_t unixMs = 0) {
    // The time is set after the write, because writing stamps the file with the real system time
    // and not with the test clock. Since 0 stands for the clock's time, the epoch itself cannot be
    // asked for.
    std::string path = "D:\\trace\\" + name;
    platform::write_file_atomic(path, std::string(size, 'x'));
    SetWritten(path, unixMs ? unixMs : clock_.now_utc_ms());
  }
  // The sample telegram: code 0x9703 with the text "ABC", framed for address 5, link 7.
  TelPtr Sample() {
    // The sample makes 12 bytes, logged as 24 hex digits. From the code on they are 97 03, the
    // length 00 03, 41 42 43 for "ABC" and a zero byte that pads the odd length to an even one.
    TelPtr tel(TavoCreateTel(1, 20));
    EXPECT_EQ(tel->PutTCom(0x9703, "ABC", 0), 0);
    tel->PrepareToSend(5, 7);
    return tel;
  }

  testkit::TestClock clock_;
};

TEST_F(AedvLogTest, FirstFileOfTheDayAndItsLine) {
  // The name holds the device, the day of the month and a running number, but no month. The fourth
  // argument of the constructor changes the prefix to aedv58.
  CTavoAedvLog trace("PRN1", true, 0);
  EXPECT_EQ(trace.GetFileName(), "D:\\trace\\aedv(PRN1)05-1.log");
  TelPtr tel = Sample();
  EXPECT_EQ(trace.LogTel(tel.get()), 0);
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-1.log"), "05.03 14:07:09:042 D05405079703000341424300\r\n");
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoAedvLog::CreateNewFile(): CreateFile(D:\\trace\\aedv(PRN1)05-1.log) succeeded"));

  CTavoAedvLog compact("USB1", true, 0, true);
  EXPECT_EQ(compact.GetFileName(), "D:\\trace\\aedv58(USB1)05-1.log");
}

TEST_F(AedvLogTest, RestartContinuesTheDaysLastFile) {
  struct Case {
    DWORD limit;
    std::vector<std::pair<std::string, size_t>> files;
    int expectedNumber;
  };
  // The file with the highest number is continued unless its own size is over the limit: 1500
  // against 1000 leads from 2 to 3, while an oversized file 1 before a small file 2 changes
  // nothing. A limit of 0 means none. Numbers are compared as numbers, as a text order would put 9
  // after 10 and 99 after 100.
  const Case cases[] = {
      {0, {{"aedv(PRN1)05-1.log", 10}, {"aedv(PRN1)05-2.log", 10}}, 2},
      {1000, {{"aedv(PRN1)05-1.log", 10}, {"aedv(PRN1)05-2.log", 1500}}, 3},
      {1000, {{"aedv(PRN1)05-1.log", 1500}, {"aedv(PRN1)05-2.log", 10}}, 2},
      {0, {{"aedv(PRN1)05-2.log", 10}, {"aedv(PRN1)05-10.log", 10}, {"aedv(PRN1)05-9.log", 10}}, 10},
      {10, {{"aedv(PRN1)05-99.log", 20}, {"aedv(PRN1)05-100.log", 5}}, 100},
      {0, {{"aedv(PRN2)05-7.log", 10}, {"aedv(PRN1)06-4.log", 10}}, 1},  // other devices and days
  };
  for (const Case& c : cases) {
    // The cases share one folder, so what an earlier case left there must go first, or its higher
    // numbers would be continued.
    for (const auto& f : platform::find_files("D:\\trace\\*")) platform::delete_file("D:\\trace\\" + f.name);
    for (const auto& [name, size] : c.files) MakeFile(name, size);
    CTavoAedvLog trace("PRN1", true, c.limit);
    EXPECT_EQ(trace.GetFileNumber(), c.expectedNumber) << c.files.front().first;
  }
}

TEST_F(AedvLogTest, FilesOfTheSameDayLastMonthAreMovedAside) {
  // The time is 5 February while the clock stands at 5 March. Both days give the same file names,
  // so the last-write time has to tell them apart.
  const std::int64_t lastMonth = platform::ms_from_local(testkit::Time(2024, 2, 5, 10, 0, 0, 0));
  MakeFile("aedv(PRN1)05-1.log", 10, lastMonth);
  MakeFile("aedv(PRN1)05-2.log", 20, lastMonth);
  MakeFile("aedv(PRN1)05-1.log.bak", 99, lastMonth);  // an older .bak is replaced
  {
    // The inner block destroys the trace before the files are read. The sizes 10, 20 and 99 show
    // where the content of each .bak came from.
    CTavoAedvLog trace("PRN1", true, 0);
    EXPECT_EQ(trace.GetFileNumber(), 1);
    TelPtr tel = Sample();
    trace.LogTel(tel.get());
  }
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-1.log.bak").size(), 10u);
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-2.log.bak").size(), 20u);
  EXPECT_FALSE(platform::file_exists("D:\\trace\\aedv(PRN1)05-2.log"));
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-1.log"), "05.03 14:07:09:042 D05405079703000341424300\r\n");
}

TEST_F(AedvLogTest, FirstLineAfterMidnightOpensTheNextDaysFirstFile) {
  clock_.set_local(testkit::Time(2024, 3, 5, 23, 59, 59, 900));
  CTavoAedvLog trace("PRN1", true, 0);
  TelPtr tel = Sample();
  trace.LogTel(tel.get());
  // 23:59:59.900 plus 200 ms is 00:00:00.100 on the 6th. The same trace object has to notice the
  // new day when it logs, and its number starts at 1 again.
  clock_.advance_ms(200);
  trace.LogTel(tel.get());
  EXPECT_EQ(trace.GetFileName(), "D:\\trace\\aedv(PRN1)06-1.log");
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-1.log"), "05.03 23:59:59:900 D05405079703000341424300\r\n");
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)06-1.log"), "06.03 00:00:00:100 D05405079703000341424300\r\n");
}

TEST_F(AedvLogTest, SizeLimit) {
  TelPtr tel = Sample();
  const size_t lineSize = std::string("05.03 14:07:09:042 D05405079703000341424300\r\n").size();  // 46
  {
    CTavoAedvLog unlimited("PRN1", true, 0);
    for (int i = 0; i < 50; ++i) unlimited.LogTel(tel.get());
    EXPECT_EQ(unlimited.GetFileNumber(), 1);
  }
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN1)05-1.log").size(), 50 * lineSize);

  CTavoAedvLog limited("PRN3", true, 100);
  // The size is checked before a line is added, not after. With lines of 45 bytes the third call
  // finds 90, within the limit of 100, and brings the file to 135; the fourth finds 135 and
  // changes files. A file can thus pass the limit by up to one line.
  for (int i = 0; i < 3; ++i) limited.LogTel(tel.get());  // 46, 92, 138: the third still fits
  EXPECT_EQ(limited.GetFileNumber(), 1);
  limited.LogTel(tel.get());  // finds 138 > 100: goes to the next file first
  EXPECT_EQ(limited.GetFileNumber(), 2);
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN3)05-1.log").size(), 3 * lineSize);
  EXPECT_EQ(ReadFile("D:\\trace\\aedv(PRN3)05-2.log").size(), lineSize);
}

// A folder in the place of the day's file: the trace cannot open it, says so, and
// on destruction finds nothing to close.
TEST_F(AedvLogTest, FileThatCannotBeMadeIsLoggedAndNothingIsClosed) {
  // Creating the inner folder also creates a folder with the very name of the log file, which
  // cannot be opened for writing.
  ASSERT_EQ(platform::create_directories("D:\\trace\\aedv(PRN1)05-1.log\\inside"), 0u);
  SetWritten("D:\\trace\\aedv(PRN1)05-1.log", clock_.now_utc_ms());  // today's: not moved aside
  {
    // The block ends the trace's life here, so that the entry its destructor makes can be checked
    // below.
    CTavoAedvLog trace("PRN1", true, 0);
    TelPtr tel = Sample();
    trace.LogTel(tel.get());
    EXPECT_TRUE(
        HasEntry(TAVO_LOG_ERROR, "CTavoAedvLog::CreateNewFile(): CreateFile(D:\\trace\\aedv(PRN1)05-1.log) failed"));
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoAedvLog::~CTavoAedvLog(): AEDV log already closed"));
}

TEST_F(AedvLogTest, DisabledTraceWritesNothing) {
  CTavoAedvLog trace("PRN1", false, 0);
  TelPtr tel = Sample();
  // The result is 0 here as well as for a written line, so it does not tell whether anything was
  // written.
  EXPECT_EQ(trace.LogTel(tel.get()), 0);
  EXPECT_TRUE(platform::find_files("D:\\trace\\*").empty());
}

TEST(DaysSince2000, Dates) {
  EXPECT_EQ(DaysSince2000(2000, 1, 1), 1);
  EXPECT_EQ(DaysSince2000(2001, 1, 1), 366);
  EXPECT_EQ(DaysSince2000(2004, 2, 28), 365 * 4 + 31 + 28 + 1 - 1);
  EXPECT_EQ(DaysSince2000(2004, 3, 1) - DaysSince2000(2004, 2, 28), 2);  // 29 February lies between
  // The deletion test below uses the same two dates: with 7 days configured, a file from 5 March
  // is deleted on 12 March, so an age equal to the limit is old enough.
  EXPECT_EQ(DaysSince2000(2024, 3, 12) - DaysSince2000(2024, 3, 5), 7);
}

TEST_F(AedvLogTest, OldTracesAreDeletedAfterTheConfiguredDays) {
  clock_.set_utc_ms(platform::ms_from_utc(testkit::Time(2024, 3, 12, 12, 0, 0, 0)));
  // All dates lie at noon UTC, so ages come out as whole days. The day is 12 - d, so d has to stay
  // below 12 to remain in March.
  const auto daysAgo = [&](int d) { return platform::ms_from_utc(testkit::Time(2024, 3, 12 - d, 12, 0, 0, 0)); };
  MakeFile("aedv(PRN1)05-1.log", 1, daysAgo(7));
  MakeFile("aedv(PRN1)06-1.log", 1, daysAgo(6));
  MakeFile("aedv58(USB1)05-3.log", 1, daysAgo(8));
  MakeFile("aedv(PRN1)01-1.log", 1, platform::ms_from_utc(testkit::Time(1999, 12, 31, 12, 0, 0, 0)));
  MakeFile("aedv(PRN1)05-1.log.bak", 1, daysAgo(9));  // not a trace file
  MakeFile("other.log", 1, daysAgo(9));

  // Zero days switches the deletion off; it does not mean that everything is old.
  EXPECT_EQ(TavoDeleteOldTraceFiles(0), 0);
  EXPECT_EQ(platform::find_files("D:\\trace\\*").size(), 6u);
  // The three are the files aged 7 and 8 days and the one from 1999, whose date lies before the
  // start of the day count. The file of 6 days stays.
  EXPECT_EQ(TavoDeleteOldTraceFiles(7), 3);
  std::vector<std::string> left;
  for (const auto& f : platform::find_files("D:\\trace\\*")) left.push_back(f.name);
  // The vectors are compared in order, so this also relies on the files being found in name order.
  EXPECT_EQ(left, (std::vector<std::string>{"aedv(PRN1)05-1.log.bak", "aedv(PRN1)06-1.log", "other.log"}));
  // A missing file does not count as old, even with a limit of 0 days.
  EXPECT_FALSE(IsFileOlderThan("D:\\trace\\missing.log", 0));
}

}  // namespace

// The error log: entry lines byte for byte, the opening lines, rotation, message
// boxes, hex dumps, version texts and the log folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "testkit/planted_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/test_root.h"
#include "tavo_error_log.h"
#include "tavo_folders_internal.h"
#include "text_match.h"

namespace {

std::string ReadFile(const std::string& windowsPath) {
  std::string out;
  platform::read_whole_file(windowsPath, &out);
  return out;
}

// The process id differs from run to run, so expected lines are put together at run time in the
// eight-digit form that the entries use.
std::string Pid() { return platform::format("0x%08X", static_cast<unsigned>(platform::current_process_id())); }

// A fresh root, a fixed local time and a log folder C:\logs.
class ErrorLogTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the folder is created inside the fresh root and
  // not in one left by another test.
  ErrorLogTest() : scopedNotifier_(notifier_) {
    platform::create_directories("C:\\logs");
  }

  // The order of the members matters: the root comes first and goes last, and the notifier has to
  // exist before the scoped notifier built from it and outlive it.
  platform::TestRoot root_;
  testkit::TestClock clock_{testkit::Time(2024, 3, 5, 14, 7, 9, 42)};
  platform::RecordingNotifier notifier_;
  platform::ScopedNotifier scopedNotifier_;
};

TEST_F(ErrorLogTest, EntryLinesByteForByte) {
  struct Case {
    const char* message;
    const char* file;
    int line;
    int link;
    int level;
    DWORD lastError;
    std::string expected;
  };
  const std::string head = "05.03.2024; 14:07:09.042; " + Pid() + "; ";
  const std::vector<Case> cases = {
      {"x", "C:\\src\\CTavoTel.cpp", 120, 3, TAVO_LOG_ERROR, 5,
       head + "        CTavoTel.cpp;   120;   ERROR; x; Link-Nr.3; last error: 5 / 0x00000005 - Zugriff verweigert\r\n"},
      {"x", "C:\\src\\CTavoTel.cpp", 120, -1, TAVO_LOG_ERROR, 997,
       head + "        CTavoTel.cpp;   120;   ERROR; x;\r\n"},
      {"x", "C:\\src\\CTavoTel.cpp", 120, 0, TAVO_LOG_ERROR, 2, head + "        CTavoTel.cpp;   120;   ERROR; x; Link-Nr.0\r\n"},
      {"neg", "/home/b/src/a.cpp", -5, -1, TAVO_LOG_NORMAL, 0, head + "               a.cpp;     0;  NORMAL; neg;\r\n"},
      {nullptr, nullptr, 7, -1, TAVO_LOG_FATAL, 0, head + "                    ;     7;   FATAL; (no message);\r\n"},
      {"odd level", "f.cpp", 1, -1, 9, 1234,
       head + "               f.cpp;     1;     ???; odd level;; last error: 1234 / 0x000004D2 - siehe evtl. winerror.h\r\n"},
      {"u", "f.cpp", 1, -1, TAVO_LOG_ERROR, 6,
       head + "               f.cpp;     1;   ERROR; u;; last error: 6 / 0x00000006 - Ung\xFCltiges Handle\r\n"},
  };
  CTavoErrorLog log;
  // Opening writes lines of its own, so every case below measures the file first and compares just
  // what was added after that point.
  ASSERT_TRUE(log.Open("CorvelDrvErr", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  for (const Case& c : cases) {
    size_t before = ReadFile("C:\\logs\\CorvelDrvErr.log").size();
    // The last error is set directly before the entry, since reading the file in between could
    // change it. For the same reason it is checked before the file is read again.
    platform::set_last_error(c.lastError);
    log.Log(c.message, c.file, c.line, false, c.link, c.level);
    EXPECT_EQ(platform::last_error(), c.lastError) << "logging keeps the caller's last error";
    EXPECT_EQ(ReadFile("C:\\logs\\CorvelDrvErr.log").substr(before), c.expected);
  }
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  // The search goes on one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The log folder is shared with the access group: a link or a pipe put in the log's
// place is neither written through nor waited on, and is said once on standard error.
TEST_F(ErrorLogTest, NothingPlantedInTheLogsPlaceIsWrittenThroughOrWaitedOn) {
  // The native path is needed because unlink and the planted file work on the real file system,
  // while the log itself is opened by its Windows path.
  const std::string log = platform::to_native_path("C:\\logs\\Linkhost.log");
  for (testkit::Planted kind : testkit::kPlantedKinds) {
    SCOPED_TRACE(testkit::PlantedName(kind));
    ::unlink(log.c_str());
    testkit::PlantedFile planted(kind, log, platform::to_native_path("C:\\secret.txt"));
    testing::internal::CaptureStderr();
    // The log object lives inside the callback, so opening, three entries and destruction all have
    // to finish without blocking.
    EXPECT_TRUE(planted.RunsWithoutBlocking([] {
      CTavoErrorLog errorLog;
      errorLog.Open("Linkhost", TAVO_LOG_TRACE, true, false, "C:\\logs\\");
      for (int i = 0; i < 3; ++i) errorLog.Log("entry", "f.cpp", 1, false, -1, TAVO_LOG_ERROR);
    }));
    // The captured text is fetched in every round, because a new capture may not start while one
    // is still active.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(planted.Untouched());
    // One opening and three entries have all met the same obstacle by now, yet the message may
    // appear once in a round, not once for every entry.
    EXPECT_EQ(CountOf(said, "Linkhost.log not written"), 1u) << said;
  }
}

TEST_F(ErrorLogTest, LongEntryIsCutAndKeepsItsLineBreak) {
  CTavoErrorLog log;
  ASSERT_TRUE(log.Open("L", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  size_t before = ReadFile("C:\\logs\\L.log").size();
  platform::set_last_error(0);
  log.Log(std::string(5000, 'm').c_str(), "f.cpp", 1, false, -1, TAVO_LOG_ERROR);
  std::string entry = ReadFile("C:\\logs\\L.log").substr(before);
  // The maximum includes the line break. The cut therefore falls inside the message and also takes
  // the semicolon that normally ends it, which leaves "m" directly before the break.
  EXPECT_EQ(entry.size(), CTavoErrorLog::kMaxLine);
  EXPECT_EQ(entry.substr(entry.size() - 3), "m\r\n");
}

TEST_F(ErrorLogTest, OpeningWritesHeaderAndStartLineAfterThreeEmptyLines) {
  struct Case {
    const char* base;
    const char* product;
  };
  // The product name follows from the base name, and upper and lower case count: "corveldrverr" is
  // not recognised and gives "unknown".
  for (Case c : {Case{"CorvelDrvErr58", "Lumo-58"}, Case{"CorvelDrvErr", "Lumo-80/160, Mirexx"},
                 Case{"corveldrverr", "unknown"}}) {
    std::string path = std::string("C:\\logs\\") + c.base + ".log";
    // Existing content is what makes the log put three empty lines before its header. It also has
    // to be kept, as the expected text begins with it.
    platform::write_file_atomic(path, "old\r\n");
    CTavoErrorLog log;
    log.SetVersion(nullptr);  // this test program has no version: "?.?? x32"
    platform::set_last_error(0);
    ASSERT_TRUE(log.Open(c.base, TAVO_LOG_NORMAL, true, true, "C:\\logs\\"));
    std::string text = ReadFile(path);
    std::string expectedStart = std::string("old\r\n\r\n\r\n\r\n") + CTavoErrorLog::HeaderLine() +
                                "05.03.2024; 14:07:09.042; " + Pid() + "; ";
    ASSERT_EQ(text.substr(0, expectedStart.size()), expectedStart) << c.base;
    std::string rest = text.substr(expectedStart.size());
    // Wildcards stand for what changes from build to build, such as the source line and the build
    // date. The start line has the level MAX and is written although the threshold is NORMAL. The
    // remark about message boxes appears because the fourth argument of Open is true; the log
    // opened below without boxes ends right after the level.
    EXPECT_TRUE(TextMatches(rest, std::string("*.cpp; *;     MAX; CorvelServer (") + c.product +
                                      ") Version ?.?? x32 - build ??? ?# #### ##:##:##, log level 2 - NORMAL"
                                      " (message boxes enabled);\r\n"))
        << rest;
  }
  // An empty (new) file starts with the header at once.
  CTavoErrorLog fresh;
  ASSERT_TRUE(fresh.Open("New", TAVO_LOG_DEBUG, true, false, "C:\\logs\\"));
  std::string text = ReadFile("C:\\logs\\New.log");
  EXPECT_EQ(text.rfind(CTavoErrorLog::HeaderLine(), 0), 0u);
  EXPECT_NE(text.find(", log level 1 - DEBUG;\r\n"), std::string::npos) << text;
}

TEST_F(ErrorLogTest, DisabledOrMissingFolderWritesNoFile) {
  CTavoErrorLog log;
  // The third argument switches the log off. Open then answers false, and even a FATAL entry
  // creates no file.
  EXPECT_FALSE(log.Open("Off", TAVO_LOG_TRACE, false, false, "C:\\logs\\"));
  log.Log("x", "f.cpp", 1, false, -1, TAVO_LOG_FATAL);
  EXPECT_FALSE(platform::file_exists("C:\\logs\\Off.log"));
  // A missing folder is not created by Open; the log just stays closed.
  EXPECT_FALSE(log.Open("Gone", TAVO_LOG_TRACE, true, false, "C:\\nowhere\\"));
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(ErrorLogTest, RotationJustOverTheLimitAndNotAtIt) {
  CTavoErrorLog log;
  log.SetSizeLimit(1000);
  const std::string logPath = "C:\\logs\\R.log", bakPath = "C:\\logs\\R.bak";
  ASSERT_TRUE(log.Open("R", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  // The opening lines vary in length, so the filler is worked out from their real size. They have
  // to stay within 1000 bytes, or the unsigned difference below would wrap to a huge length.
  size_t opened = ReadFile(logPath).size();
  // Exactly at the limit: no rotation.
  ASSERT_TRUE(log.Write(std::string(1000 - opened, 'a')));
  ASSERT_EQ(ReadFile(logPath).size(), 1000u);
  // The size is checked before writing and must be over the limit, not equal to it. At 1000 bytes
  // "b" still goes into the same file, which then has 1001; the next text finds that and rotates
  // first.
  ASSERT_TRUE(log.Write("b"));
  EXPECT_EQ(ReadFile(logPath).size(), 1001u);
  EXPECT_FALSE(platform::file_exists(bakPath));
  // Over the limit: the next text starts a fresh .log, the old content is the .bak.
  std::string old = ReadFile(logPath);
  platform::set_last_error(0);
  log.Log("next", "f.cpp", 1, false, -1, TAVO_LOG_ERROR);
  EXPECT_EQ(ReadFile(bakPath), old);
  std::string fresh = ReadFile(logPath);
  // After a rotation the fresh file begins directly with the entry, without the header and start
  // line that Open writes.
  EXPECT_EQ(fresh.find("05.03.2024"), 0u) << fresh;
  EXPECT_NE(fresh.find("next;\r\n"), std::string::npos);
  // A second rotation replaces the one .bak generation.
  log.Write(std::string(1200, 'c'));
  // The 1200 characters before this went into a file still under the limit, so this short text is
  // the one that rotates. It ends up alone in the new file, and the .bak of the first rotation is
  // replaced.
  log.Write("d");
  EXPECT_EQ(ReadFile(logPath), "d");
  EXPECT_EQ(ReadFile(bakPath), fresh + std::string(1200, 'c'));
}

TEST_F(ErrorLogTest, RotationThatCannotMoveKeepsTheLog) {
  CTavoErrorLog log;
  log.SetSizeLimit(1000);
  const std::string logPath = "C:\\logs\\K.log";
  // A folder in the place of the .bak: the move aside fails.
  ASSERT_EQ(platform::create_directories("C:\\logs\\K.bak\\inside"), 0u);
  // The opening lines and 1200 characters exceed the limit of 1000, so the next entry tries to
  // rotate. When the move fails, the old content has to stay and the entry must still be written
  // behind the notice, even though the file grows past its limit.
  ASSERT_TRUE(log.Open("K", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  ASSERT_TRUE(log.Write(std::string(1200, 'a')));
  std::string old = ReadFile(logPath);
  log.Log("next", "f.cpp", 1, false, -1, TAVO_LOG_ERROR);
  std::string now = ReadFile(logPath);
  EXPECT_EQ(now.substr(0, old.size()), old);
  EXPECT_NE(now.find("move of current log file failed!"), std::string::npos) << now;
  EXPECT_NE(now.find("next;"), std::string::npos) << now;
  // The failed move is not tried again for every entry.
  log.Log("again", "f.cpp", 2, false, -1, TAVO_LOG_ERROR);
  now = ReadFile(logPath);
  // The first and the last place of the notice are the same, so it stands in the log once. That it
  // is there at all was checked above.
  EXPECT_EQ(now.find("move of current log file failed!"), now.rfind("move of current log file failed!"));
  EXPECT_NE(now.find("again;"), std::string::npos);
}

TEST_F(ErrorLogTest, ConcurrentEntriesNeverInterleave) {
  CTavoErrorLog log;
  ASSERT_TRUE(log.Open("C", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      // Each thread writes a single letter of its own, 200 times per message, so a mix of two
      // entries shows up as a line with different letters. The lambda takes t by value because the
      // loop variable changes while the threads run.
      std::string msg(200, static_cast<char>('a' + t));
      for (int i = 0; i < 200; ++i) log.Log(msg.c_str(), "f.cpp", i, false, -1, TAVO_LOG_NORMAL);
    });
  for (auto& t : threads) t.join();
  std::string text = ReadFile("C:\\logs\\C.log");
  size_t lines = 0;
  // The search begins behind the start line, recognised by its level MAX, so that just the
  // threads' entries are counted.
  size_t pos = text.find("\r\n", text.find("MAX;")) + 2;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(pos, end - pos);
    // A line ends with a semicolon, so the character before it is the message's last letter. The
    // pattern demands 200 of that letter, and the range check limits it to the four letters in
    // use.
    ASSERT_TRUE(TextMatches(line, "05.03.2024; *; " + std::string(200, line[line.size() - 2]) + ";") &&
                line[line.size() - 2] >= 'a' && line[line.size() - 2] <= 'd')
        << line;
    ++lines;
    pos = end + 2;
  }
  // Four threads with 200 entries each give 800; a lost entry would be missed by the line check
  // but not by this count.
  EXPECT_EQ(lines, 800u);
}

TEST_F(ErrorLogTest, BoxesOnlyWhenAskedAndAtTheThreshold) {
  CTavoErrorLog log;
  ASSERT_TRUE(log.Open("B", TAVO_LOG_NORMAL, true, true, "C:\\logs\\"));
  size_t before = ReadFile("C:\\logs\\B.log").size();
  platform::set_last_error(5);
  // A box is asked for here, but an entry below the threshold is dropped as a whole, with neither
  // a line nor a box.
  log.Log("quiet", "C:\\src\\CTavoTel.cpp", 120, true, 3, TAVO_LOG_DEBUG);  // below the threshold
  EXPECT_EQ(ReadFile("C:\\logs\\B.log").size(), before);
  EXPECT_TRUE(notifier_.boxes().empty());
  log.Log("x", "C:\\src\\CTavoTel.cpp", 120, false, 3, TAVO_LOG_ERROR);  // no box asked
  EXPECT_TRUE(notifier_.boxes().empty());
  // The last error 5 set above is still in place, as logging keeps it, and is used for the box
  // text. Unlike the line in the file, the box gives the full path and leaves out the link number.
  log.Log("x", "C:\\src\\CTavoTel.cpp", 120, true, 3, TAVO_LOG_ERROR);
  auto boxes = notifier_.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "tavodrv");
  EXPECT_EQ(boxes[0].text, "x\nFehler-Nr = 5 / 0x00000005\nFile: C:\\src\\CTavoTel.cpp Zeile: 120");
  EXPECT_EQ(notifier_.beeps(), 1);
  // With boxes off the same entry shows none.
  ASSERT_TRUE(log.Open("B", TAVO_LOG_NORMAL, true, false, "C:\\logs\\"));
  log.Log("x", "C:\\src\\CTavoTel.cpp", 120, true, 3, TAVO_LOG_ERROR);
  EXPECT_EQ(notifier_.boxes().size(), 1u);
}

TEST_F(ErrorLogTest, HexDumpOfTwentyBytes) {
  CTavoErrorLog log;
  ASSERT_TRUE(log.Open("D", TAVO_LOG_TRACE, true, false, "C:\\logs\\"));
  size_t before = ReadFile("C:\\logs\\D.log").size();
  unsigned char bytes[20];
  for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(0x3E + i * 7);
  // The step of 7 gives printable and high bytes, but not 0x7F, which lies below 0x80 and still
  // has to appear as a dot. It replaces the 0xC3 that the loop wrote.
  bytes[19] = 0x7F;
  platform::set_last_error(0);
  log.logDump(bytes, 20, "dump.cpp", 9, 4, TAVO_LOG_NORMAL);
  const std::string head = "05.03.2024; 14:07:09.042; " + Pid() + "; " + "            dump.cpp;     9;  NORMAL; ";
  // The dump makes one entry for its title and one per row of 16 bytes, each with the full head
  // and link number. The second row has 4 bytes; the 12 missing ones are filled with 3 spaces
  // each, 36 in all, so that the text column stays aligned.
  EXPECT_EQ(ReadFile("C:\\logs\\D.log").substr(before),
            head + "CTavoErrorLog::logDump() of 20 bytes:; Link-Nr.4\r\n" + head +
                "hexdump 0x0000:3E 45 4C 53 5A 61 68 6F 76 7D 84 8B 92 99 A0 A7  - >ELSZahov}......; Link-Nr.4\r\n" +
                head + "hexdump 0x0010:AE B5 BC 7F " + std::string(36, ' ') + " - ....; Link-Nr.4\r\n");
  // Below the threshold nothing is dumped.
  before = ReadFile("C:\\logs\\D.log").size();
  log.logDump(bytes, 20, "dump.cpp", 9, 4, -1);
  EXPECT_EQ(ReadFile("C:\\logs\\D.log").size(), before);
}

TEST(ModuleVersion, TheFourShapes) {
  // The number is read byte by byte: 0x02 and 0x05 give "2.05", the third byte follows, and the
  // lowest is printed as four decimal digits, so 0x11 becomes 0017. A third byte other than 0 adds
  // BETA. A lowest byte of 0 is left out, together with a third byte of 0, and a value of 0 as a
  // whole gives question marks.
  EXPECT_EQ(FormatModuleVersion(0x02050011), "2.05.0.0017 x32");
  EXPECT_EQ(FormatModuleVersion(0x02050300), "2.05.3 x32 BETA");
  EXPECT_EQ(FormatModuleVersion(0x02050000), "2.05 x32");
  EXPECT_EQ(FormatModuleVersion(0), "?.?? x32");
  EXPECT_EQ(FormatModuleVersion(0x0205030C), "2.05.3.0012 x32 BETA");
}

TEST(ModuleVersion, FromTheBuildTable) {
  EXPECT_EQ(GetModuleVersion("C:\\Program Files\\Orvanta\\linkhost.exe"), 0x0206000Cu);
  char text[40];
  EXPECT_EQ(GetModuleVersionString("slimhost", text, sizeof text), 0x01020004);
  EXPECT_STREQ(text, "1.02.0.0004 x32");
  // Without a buffer the string form answers -1 instead of the version, although the module is
  // known.
  EXPECT_EQ(GetModuleVersionString("slimhost", nullptr, 0), -1);
  EXPECT_EQ(GetModuleVersion("no-such-module.dll"), 0u);
}

class LogFolderTest : public ::testing::Test {
 protected:
  // The folder once found is kept for the whole process, while every test has its own root and
  // registry. Without a reset before and after, a test would see the folder of an earlier one.
  void SetUp() override { TavoResetCommonAppDataCache(); }
  void TearDown() override { TavoResetCommonAppDataCache(); }
  platform::TestRoot root_;
};

TEST_F(LogFolderTest, DefaultUnderCommonAppDataWhenNoFolderIsRegistered) {
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  EXPECT_EQ(folder, "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\log");
  char buffer[20];
  // The result is the length actually written, without the closing NUL: 14 characters of the base
  // folder and 5 of the subfolder fill the 20 bytes. A longer path is cut, not refused.
  EXPECT_EQ(GetCommonAppDataFolder("\\Orvanta\\LumoPrinterDriver\\config\\", buffer, sizeof buffer), 19u);
  EXPECT_STREQ(buffer, "C:\\ProgramData\\Orva");
}

TEST_F(LogFolderTest, RegisteredFolderIsUsedAsItStandsWithABackslash) {
  ASSERT_EQ(platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "D:\\logs"),
            ERROR_SUCCESS);
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  EXPECT_EQ(folder, "D:\\logs");
  // Looking up the folder does not create it, and Open needs an existing one.
  platform::create_directories("D:\\logs");
  CTavoErrorLog log;
  // The word "log" in place of a path stands for the registered log folder; "LOG" below shows that
  // case does not matter. The stored value keeps its form, and the log adds the closing backslash
  // it needs to append a file name.
  ASSERT_TRUE(log.Open("CorvelDrvErr", TAVO_LOG_NORMAL, true, false, "log"));
  EXPECT_EQ(log.GetFolder(), "D:\\logs\\");
  EXPECT_TRUE(platform::file_exists("D:\\logs\\CorvelDrvErr.log"));
  // A value that already ends with a backslash keeps just the one.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "D:\\logs\\");
  ASSERT_TRUE(log.Open("Second", TAVO_LOG_NORMAL, true, false, "LOG"));
  EXPECT_TRUE(platform::file_exists("D:\\logs\\Second.log"));
}

TEST_F(LogFolderTest, CommonAppDataFallbackIsNotKeptAndTheLookupIsThreadSafe) {
  ASSERT_EQ(platform::reg_delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
            ERROR_SUCCESS);
  // With the key gone the lookup falls back to a fixed folder. It may not be kept, or the value
  // registered next would go unseen.
  EXPECT_EQ(GetCommonAppDataFolder("\\x"), "C:\\ProgramData\\Anwendungsdaten\\x");
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           "Common AppData", "E:\\Shared");
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, so each writes to its own element and
  // nothing is moved. The fallback was not kept, so these threads may all make the first real
  // lookup at once.
  std::vector<std::string> seen(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&seen, i] { seen[i] = GetCommonAppDataFolder("\\y"); });
  for (auto& t : threads) t.join();
  for (auto& s : seen) EXPECT_EQ(s, "E:\\Shared\\y");
  // Once found, the folder is kept for the process.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           "Common AppData", "F:\\Other");
  // The changed registry value has no effect any more, and an empty subfolder gives the base
  // folder without a closing backslash.
  EXPECT_EQ(GetCommonAppDataFolder(""), "E:\\Shared");
}

TEST_F(LogFolderTest, OpenWithoutFolderUsesTheProgramsFolder) {
  CTavoErrorLog log;
  // The log is switched off in these calls, but the folder is worked out all the same. No path
  // means the program's own folder; otherwise the part up to the last separator counts, and a bare
  // name without one gives an empty folder.
  log.Open("X", TAVO_LOG_NORMAL, false, false, nullptr);
  EXPECT_EQ(log.GetFolder(), platform::executable_dir() + "/");
  log.Open("X", TAVO_LOG_NORMAL, false, false, "C:\\a\\b.exe");
  EXPECT_EQ(log.GetFolder(), "C:\\a\\");
  log.Open("X", TAVO_LOG_NORMAL, false, false, "nofolder");
  EXPECT_EQ(log.GetFolder(), "");
}

TEST(TavoLogApi, NothingWithoutTheLogObject) {
  // The log object belongs to the process, so one left by an earlier test has to go before its
  // absence can be checked.
  TavoLogDestroy();
  EXPECT_FALSE(TavoLog("x", "f", 1, false, -1, TAVO_LOG_FATAL));
  EXPECT_FALSE(TavoLogShort("x", TAVO_LOG_FATAL));
  EXPECT_EQ(TavoLogGetLevel(), -1);
  EXPECT_FALSE(TavoLogIsEnabled(TAVO_LOG_FATAL));
  EXPECT_EQ(TavoLogGet(), nullptr);
  ASSERT_TRUE(TavoLogCreate());
  CTavoErrorLog* first = TavoLogGet();
  // Creating again succeeds but keeps the existing object, so pointers and settings obtained
  // earlier stay valid.
  ASSERT_TRUE(TavoLogCreate());
  EXPECT_EQ(TavoLogGet(), first);
  EXPECT_EQ(TavoLogGetLevel(), TAVO_LOG_NORMAL);
  // The entry is accepted although TavoLogOpen has not been called, so the result does not prove
  // that a file was written. While there was no object the same call answered false.
  EXPECT_TRUE(TavoLogShort("x", TAVO_LOG_FATAL));
  TavoLogSetShowError(true);
  EXPECT_TRUE(TavoLogGetShowError());
  TavoLogDestroy();
  EXPECT_FALSE(TavoLogGetShowError());
}

TEST_F(ErrorLogTest, ShortEntriesThroughTheProcessLog) {
  ASSERT_TRUE(TavoLogCreate());
  ASSERT_TRUE(TavoLogOpen("S", TAVO_LOG_NORMAL, true, true, "C:\\logs\\"));
  EXPECT_FALSE(TavoLogIsEnabled(TAVO_LOG_DEBUG));
  EXPECT_TRUE(TavoLogIsEnabled(TAVO_LOG_ERROR));
  // Measured after opening, so the opening lines stay out of the comparison below.
  size_t before = ReadFile("C:\\logs\\S.log").size();
  platform::set_last_error(0);
  TavoLogShort("short", TAVO_LOG_ERROR);
  TavoLogString(std::string("str"), "g.cpp", 3, false, 1, TAVO_LOG_ERROR);
  // A raw text goes into the file as it is, without head or added line break, so the caller
  // supplies the "\\r\\n".
  TavoLogWrite("raw\r\n");
  const std::string head = "05.03.2024; 14:07:09.042; " + Pid() + "; ";
  EXPECT_EQ(ReadFile("C:\\logs\\S.log").substr(before),
            head + "                    ;     0;   ERROR; short;\r\n" + head +
                "               g.cpp;     3;   ERROR; str; Link-Nr.1\r\nraw\r\n");
  EXPECT_TRUE(notifier_.boxes().empty());  // a short entry never asks for a box
  TavoLogDestroy();
}

// A thread that wrote entries before the log object was replaced writes its next
// entry into the new one, and sees no object while there is none.
TEST_F(ErrorLogTest, AThreadFollowsTheLogObjectAcrossDestroyAndCreate) {
  ASSERT_TRUE(TavoLogCreate());
  ASSERT_TRUE(TavoLogOpen("Old", TAVO_LOG_NORMAL, true, false, "C:\\logs\\"));
  std::mutex mutex;
  std::condition_variable changed;
  // The steps are: 1, the first entry is written; 2, the object is destroyed; 3, the thread has
  // tried without one; 4, the new log is open. The thread sets the odd steps and the test the even
  // ones, so no entry runs at the same time as a destroy or create.
  int step = 0;  // the thread and the test take turns
  std::vector<bool> results;
  std::thread writer([&] {
    results.push_back(TavoLogShort("first", TAVO_LOG_ERROR));
    {
      std::unique_lock lock(mutex);
      step = 1;
      changed.notify_all();
      changed.wait(lock, [&] { return step == 2; });
    }
    results.push_back(TavoLogShort("while none", TAVO_LOG_ERROR));
    {
      std::unique_lock lock(mutex);
      step = 3;
      changed.notify_all();
      changed.wait(lock, [&] { return step == 4; });
    }
    results.push_back(TavoLogShort("second", TAVO_LOG_ERROR));
  });
  auto waitFor = [&](int wanted) {
    std::unique_lock lock(mutex);
    // The condition is tested before waiting, so a step that was already set and notified is not
    // missed.
    changed.wait(lock, [&] { return step == wanted; });
  };
  auto moveTo = [&](int next) {
    std::lock_guard lock(mutex);
    step = next;
    changed.notify_all();
  };
  waitFor(1);
  TavoLogDestroy();
  moveTo(2);
  waitFor(3);
  // The result is kept instead of asserted at once: a failed ASSERT would leave the test with the
  // thread still joinable, which ends the program. It is checked after the join.
  const bool created = TavoLogCreate() && TavoLogOpen("New", TAVO_LOG_NORMAL, true, false, "C:\\logs\\");
  moveTo(4);
  writer.join();
  ASSERT_TRUE(created);
  // The results are filled by the thread alone and read after the join, so they need no lock.
  EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
  EXPECT_NE(ReadFile("C:\\logs\\Old.log").find("first"), std::string::npos);
  EXPECT_EQ(ReadFile("C:\\logs\\Old.log").find("second"), std::string::npos);
  EXPECT_NE(ReadFile("C:\\logs\\New.log").find("second"), std::string::npos);
  TavoLogDestroy();
}

// A built entry's text is made only when the entry would be written: below the
// threshold, with the log switched off, or when its file could not be opened, the
// text is never formatted (entries on every telegram's path rely on it).
TEST_F(ErrorLogTest, BuiltEntriesAreMadeOnlyWhenWritten) {
  struct Case {
    const char* name;
    int threshold;
    bool enabled;
    const char* folder;
    int level;
    bool built;
  };
  const std::vector<Case> cases = {
      {"at the threshold", TAVO_LOG_DEBUG, true, "C:\\logs\\", TAVO_LOG_DEBUG, true},
      {"below the threshold", TAVO_LOG_NORMAL, true, "C:\\logs\\", TAVO_LOG_DEBUG, false},
      {"log switched off", TAVO_LOG_TRACE, false, "C:\\logs\\", TAVO_LOG_ERROR, false},
      {"file not opened", TAVO_LOG_TRACE, true, "C:\\nowhere\\", TAVO_LOG_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(TavoLogCreate());
    // The result is not checked, since the last two cases are meant to fail to open.
    TavoLogOpen("B", c.threshold, c.enabled, false, c.folder);
    EXPECT_EQ(TavoLogIsEnabled(c.level), c.built);
    // All cases use the same file name, so the entry of the first case is still in the file later
    // and must be left out of the comparison.
    const size_t before = ReadFile("C:\\logs\\B.log").size();
    int builds = 0;
    TavoLogBuiltAt(c.level, [&] {
      ++builds;
      return std::string("built entry");
    });
    // Counting the calls shows more than the file does: a text that was built and then thrown away
    // would leave no trace in the file but would still cost its time.
    EXPECT_EQ(builds, c.built ? 1 : 0);
    const std::string written = ReadFile("C:\\logs\\B.log").substr(before);
    EXPECT_EQ(written.find("built entry") != std::string::npos, c.built) << written;
    TavoLogDestroy();
  }
}

}  // namespace

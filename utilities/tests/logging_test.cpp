/*
 * Checks the log file and the text conversions behind it: the mark at the start of a new file, the
 * move to a backup past the size limit, and the reports when a line can't be written. The file
 * tests take the singleton logger from FileLogger and print through it; others drive a CLogging of
 * their own. A CapturedLog has to exist first, since it resets the logger and destroys it at the
 * end of its scope. TestRoot stands in for the drive, so C:\Logs is a path below a test folder.
 */
#include "kelv/log/logging.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "kelv/log/debuglogger.h"
#include "kelv_test_support.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "testkit/planted_file.h"

using namespace nsKelvUtilities;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string ReadFile(const char* windowsPath) {
  std::string data;
  // A missing file gets its own text, because an empty file is a valid result that one test
  // expects.
  if (!platform::read_whole_file(windowsPath, &data)) return "(missing)";
  return data;
}

// The logger set up as the program does it: file output in C:\Logs, wide text.
CDebugLogger* FileLogger() {
  // The logger stays owned by the singleton: callers must not delete it, and the pointer is good
  // until CapturedLog's destructor destroys it.
  auto* logger = CDebugLogger::GetInstance();
  logger->Init(2, 10000000, u"Serimate", u"C:\\Logs\\", u"Serimate.log", KELV_NO_ENCODING);
  logger->SetEncoding(KELV_ENCODING_UNICODE);
  return logger;
}

}  // namespace

TEST(LogFile, NewFileStartsWithTheMarkOnce) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  auto* logger = FileLogger();
  logger->Print(30, u"f", u"one \u00FC");
  logger->Print(30, u"f", u"two \U0001F600");  // a surrogate pair becomes one 4-byte sequence
  std::string data = ReadFile("C:\\Logs\\Serimate.log");
  ASSERT_EQ(data.substr(0, 3), kBom);
  // The search starts behind the first mark, so a second one written with the second line would be
  // found.
  EXPECT_EQ(data.find(kBom, 3), std::string::npos);
  EXPECT_NE(data.find("one \xC3\xBC\r\n"), std::string::npos);
  EXPECT_NE(data.find("two \xF0\x9F\x98\x80\r\n"), std::string::npos);
  EXPECT_EQ(log.text(), "");  // nothing went wrong
}

// The log folder may be shared: a link or a pipe in the log's place is neither
// written through nor waited on.
TEST(LogFile, NothingPlantedInTheLogsPlaceIsWrittenThroughOrWaitedOn) {
  for (testkit::Planted kind : testkit::kPlantedKinds) {
    SCOPED_TRACE(testkit::PlantedName(kind));
    // Logger and root are rebuilt for each kind, so nothing planted or opened in one pass reaches
    // the next.
    kelvtest::CapturedLog log;
    platform::TestRoot root;
    platform::create_directories("C:\\Logs");
    testkit::PlantedFile planted(kind, platform::to_native_path("C:\\Logs\\Serimate.log"), root.path() + "/target");
    // The report for a refused log file is expected on stderr, so stderr is captured before the
    // logger first tries to open it.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(planted.RunsWithoutBlocking([] {
      auto* logger = FileLogger();
      for (int i = 0; i < 3; ++i) logger->Print(30, u"f", u"secret");
    }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(planted.Untouched());
    EXPECT_NE(said.find("Serimate.log not written"), std::string::npos) << said;
  }
}

TEST(LogFile, FilePastTheLimitBecomesTheBackup) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  ASSERT_TRUE(platform::create_directories("C:\\Logs") == 0 || platform::directory_exists("C:\\Logs"));
  ASSERT_TRUE(platform::write_file_atomic("C:\\Logs\\Serimate.backup", "old backup"));
  auto* logger = FileLogger();
  // Replaces the 10000000 given to Init. Three lines of 30000 characters plus their columns stay a
  // little above 90000 bytes, below the limit; a fourth brings the file to over 120000.
  logger->SetMaxFileSize(100000);
  std::u16string big(30000, u'x');
  for (int i = 0; i < 3; ++i) logger->Print(30, u"f", u"%s", big.c_str());
  EXPECT_EQ(ReadFile("C:\\Logs\\Serimate.backup"), "old backup");
  EXPECT_LT(ReadFile("C:\\Logs\\Serimate.log").size(), 100000u);

  // The fourth line takes the file past 100000 bytes: it is written whole, then moved.
  logger->Print(30, u"f", u"%s", big.c_str());
  // The move replaces the old backup. Its end, x and CR LF, shows that the line crossing the limit
  // was not split, and no new log file exists until the next Print.
  std::string backup = ReadFile("C:\\Logs\\Serimate.backup");
  EXPECT_GT(backup.size(), 100000u);
  EXPECT_EQ(backup.substr(0, 3), kBom);
  EXPECT_EQ(backup.substr(backup.size() - 3), "x\r\n");
  EXPECT_FALSE(platform::file_exists("C:\\Logs\\Serimate.log"));

  // The next line creates the file again, with a mark of its own.
  logger->Print(30, u"f", u"fresh");
  std::string fresh = ReadFile("C:\\Logs\\Serimate.log");
  EXPECT_EQ(fresh.substr(0, 3), kBom);
  EXPECT_NE(fresh.find("fresh\r\n"), std::string::npos);
}

TEST(LogFile, NoEncodingWritesNothing) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  auto* logger = FileLogger();
  logger->SetEncoding(KELV_NO_ENCODING);
  logger->Print(30, u"f", u"lost");
  EXPECT_EQ(ReadFile("C:\\Logs\\Serimate.log"), "");  // opened and created, nothing written
  EXPECT_EQ(log.lines_with("CLogging::Convert(): Im sorry, there is no text encoding set for the logger").size(), 1u);

  platform::CriticalSection cs;
  // A writer used directly shows the return codes that Print does not hand back: no encoding and
  // null text are told apart.
  CLogging writer(logger, &cs);
  EXPECT_EQ(writer.Write2File(KELV_NO_ENCODING, u"x"), KELV_NO_ENCODING);
  EXPECT_EQ(writer.Write2File(KELV_ENCODING_UNICODE, nullptr), KELV_NULL_ARGUMENT);
}

TEST(LogFile, UnopenableFolderReportsOnTheDebuggerChannelForEachLine) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  auto* logger = CDebugLogger::GetInstance();
  // The folder's parent does not exist, so the one-level creation fails too.
  logger->Init(2, 10000000, u"Serimate", u"C:\\missing\\Logs\\", u"Serimate.log", KELV_ENCODING_UNICODE);
  logger->Print(30, u"f", u"a");
  logger->Print(30, u"f", u"b");
  EXPECT_EQ(log.lines_with("CLogging::Write2File(): Error").size(), 2u);
  // Either system message is accepted, but the two counts must add up to 2, one for each printed
  // line.
  EXPECT_EQ(log.lines_with("The system cannot find the path specified.").size() +
                log.lines_with("The system cannot find the file specified.").size(),
            2u);
  EXPECT_FALSE(platform::directory_exists("C:\\missing"));
}

TEST(LogFile, DebuggerTextGetsALineFeedOnlyWhenItHasNone) {
  kelvtest::CapturedLog log;
  platform::CriticalSection cs;
  CLogging writer(CDebugLogger::GetInstance(), &cs);
  struct Case {
    const TCHAR* in;
    // Text that already ends in a line feed is left alone; empty and null text send nothing, not
    // even a line feed.
    std::string out;
  } cases[] = {{u"abc", "abc\n"}, {u"abc\r\n", "abc\r\n"}, {u"", ""}, {nullptr, ""}};
  for (const auto& c : cases) {
    platform::ScopedDebugCapture one;
    writer.Write2OutputDebugString(c.in);
    EXPECT_EQ(one.text(), c.out);
  }
}

TEST(LogFile, Conversions) {
  kelvtest::CapturedLog log;
  platform::CriticalSection cs;
  CLogging writer(CDebugLogger::GetInstance(), &cs);
  std::string utf8;
  // Null and empty text have separate codes, so a caller can tell a bad argument from nothing to
  // convert.
  EXPECT_EQ(writer.UTF16_2_UTF8(nullptr, utf8, 0), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(writer.UTF16_2_UTF8(u"", utf8, 0), KELV_EMPTY_TEXT);
  EXPECT_EQ(writer.CP_2_UTF8("\xFC", utf8, 1252, 65001), 0);
  EXPECT_EQ(utf8, "\xC3\xBC");
  std::u16string wide;
  // An unknown code page returns the system error 87 and also logs its message once.
  EXPECT_EQ(writer.CP_2_UTF16("a", 99999, wide, 0), 87);
  EXPECT_EQ(log.lines_with("The parameter is incorrect.").size(), 1u);
  // The result is a new array that the caller frees with delete[]. Empty text gives just the three
  // mark bytes, null gives null.
  char* marked = CLogging::Add_UTF8_BOM("");
  EXPECT_EQ(std::string(marked), kBom);
  delete[] marked;
  EXPECT_EQ(CLogging::Add_UTF8_BOM(nullptr), nullptr);
}

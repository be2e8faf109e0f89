/*
 * Pins down the logger's line layout, level filtering, settings, file naming and behaviour on
 * failure. A printed message passes a level threshold, gets its date, level and function columns
 * and goes to the chosen outputs; listeners have a further threshold and a shorter line. All tests
 * work on one shared instance, so a setting lasts beyond the call that made it. Getters hand out
 * buffers that the caller frees, and they fill only a pointer that is null on entry.
 */
#include "kelv/log/debuglogger.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <stdexcept>
#include <string>

#include "broken_clock.h"
#include "kelv_test_support.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "testkit/clock.h"
#include "platform/text.h"

using namespace nsKelvUtilities;

namespace {

// The text of a buffer the logger handed out; frees it and nulls the pointer.
std::string Text(TCHAR*& owned) {
  std::string s = owned ? platform::utf16_to_utf8(owned) : "(null)";
  delete[] owned;
  // Needed for reuse: a getter leaves a pointer that is already set alone, so a second call with
  // the same variable would otherwise return nothing new.
  owned = nullptr;
  return s;
}

// Converts each line into a string of its own, so the tests can inspect it after the call without
// keeping the logger's pointer.
struct Collector : CMessageListener {
  std::vector<std::string> lines;
  void ReceiveMessage(const TCHAR* line) override { lines.push_back(platform::utf16_to_utf8(line)); }
};

}  // namespace

TEST(DebugLogger, LineLayoutHasDateLevelAndFunctionColumns) {
  kelvtest::CapturedLog log;
  // A fixed time makes the date column constant: 23 characters and a blank.
  testkit::TestClock clock(testkit::Time(2024, 3, 5, 14, 7, 9, 42));
  auto* logger = CDebugLogger::GetInstance();

  // The level column is 8 wide and the function column 60, so the message starts at offset 24 + 8
  // + 60 = 92. Level 40 is shown as Info, like 30.
  struct Case {
    int level;
    std::u16string function;
    std::string expected;
  } cases[] = {
      {30, u"f", "2024.03.05 14:07:09:042 Info    f" + std::string(59, ' ') + "x\r\n"},
      {40, u"f", "2024.03.05 14:07:09:042 Info    f" + std::string(59, ' ') + "x\r\n"},
      {50, u"f", "2024.03.05 14:07:09:042 Error   f" + std::string(59, ' ') + "x\r\n"},
      {10, u"", "2024.03.05 14:07:09:042 Trace   " + std::string(60, ' ') + "x\r\n"},
      // A name of 61 characters is cut to 60 and the message follows without a blank.
      {20, std::u16string(60, u'n') + u"Z", "2024.03.05 14:07:09:042 Debug   " + std::string(60, 'n') + "x\r\n"},
      // A "%" in the function name is plain text, not a conversion.
      {30, u"f%s%n", "2024.03.05 14:07:09:042 Info    f%s%n" + std::string(55, ' ') + "x\r\n"},
  };
  for (const auto& c : cases) {
    platform::ScopedDebugCapture one;
    logger->Print(c.level, c.function.c_str(), u"%s", u"x");
    EXPECT_EQ(one.text(), c.expected) << c.level;
  }
  platform::ScopedDebugCapture bare;
  // This overload takes neither level nor function, so the message follows the date directly.
  logger->Print(u"value >%ld< %s", std::int32_t(-7), u"ok");
  EXPECT_EQ(bare.text(), "2024.03.05 14:07:09:042 value >-7< ok\r\n");
}

TEST(DebugLogger, ThresholdDropsLinesForEveryOutputAndListener) {
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  Collector listener;
  logger->AddMessageListener(&listener);
  // The type is a bit mask, so one line can go to several outputs. The threshold of 30 lets level
  // 30 itself through.
  logger->SetType(CDebugLogger::kTypeDebugger | CDebugLogger::kTypeConsole);
  logger->SetLogLevelValue(30);
  testing::internal::CaptureStdout();
  logger->Print(20, u"f", u"dropped");
  logger->Print(30, u"f", u"kept %d%%", 5);
  std::string console = testing::internal::GetCapturedStdout();
  // The listener is a local object registered by address, so it has to be removed before it goes
  // out of scope.
  logger->RemoveMessageListener(&listener);

  EXPECT_EQ(log.lines_with("dropped").size(), 0u);
  EXPECT_EQ(console.find("dropped"), std::string::npos);
  ASSERT_EQ(log.lines_with("kept 5%").size(), 1u);
  EXPECT_NE(console.find("kept 5%\r\n"), std::string::npos);
  ASSERT_EQ(listener.lines.size(), 1u);
  // The listener line has the level column but no function column.
  EXPECT_EQ(listener.lines[0].substr(24), "Info    kept 5%\r\n");
}

TEST(DebugLogger, ListenerThresholdAndNamedLevels) {
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  Collector listener;
  logger->AddMessageListener(&listener);
  // Level names match regardless of letter case, and this threshold applies to listeners only. The
  // info line therefore reaches the log but not the listener, while the line without a level
  // reaches both: three lines in the log, two in the listener.
  logger->SetLogLevel4Listener(u"eRRoR");
  logger->SetLogLevel(u"nonsense");  // unchanged
  logger->Print(30, u"f", u"info");
  logger->Print(50, u"f", u"error");
  logger->Print(u"always");
  logger->RemoveMessageListener(&listener);
  EXPECT_EQ(logger->GetLogLevel(), 0);
  ASSERT_EQ(listener.lines.size(), 2u);
  EXPECT_NE(listener.lines[0].find("error"), std::string::npos);
  EXPECT_NE(listener.lines[1].find("always"), std::string::npos);
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(DebugLogger, SettersClampTheirValues) {
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  // The output bits are 1, 2 and 4. A value outside their range, such as 8 or -1, falls back to 1,
  // while 6 is a valid combination and is kept.
  for (int type : {8, -1}) {
    logger->SetType(type);
    EXPECT_EQ(logger->GetType(), 1) << type;
  }
  logger->SetType(6);
  EXPECT_EQ(logger->GetType(), 6);
  // Sizes below the minimum are raised to it, here from 5000 to 100000.
  logger->SetMaxFileSize(5000);
  EXPECT_EQ(logger->GetMaxFileSize(), 100000);
  logger->SetEncoding(-1);
  EXPECT_EQ(logger->GetEncoding(), 0);
  logger->SetEncoding(-2);
  EXPECT_EQ(logger->GetEncoding(), -2);

  // SetVaListBufferSize(150) changes nothing; 200 cuts lines at 199 characters, without line end.
  logger->SetType(1);
  logger->SetVaListBufferSize(150);
  logger->Print(30, u"f", u"%s", std::u16string(300, u'a').c_str());
  logger->SetVaListBufferSize(200);
  logger->Print(30, u"f", u"%s", std::u16string(300, u'b').c_str());
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  // Columns of 24, 8 and 60, 300 letters and the CR make 393 characters, so the refused size of
  // 150 did not cut the line.
  EXPECT_EQ(lines[0].size(), 24u + 8 + 60 + 300 + 1);  // CR kept, LF split off
  // The buffer size includes the terminator, which leaves 199 characters: 92 of columns and 107 of
  // the message.
  EXPECT_EQ(lines[1].size(), 199u);                     // the channel added the LF
  EXPECT_EQ(lines[1].back(), 'b');
}

TEST(DebugLogger, FileNamesAndFolder) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  auto* logger = CDebugLogger::GetInstance();

  // The extension is cut at the first dot, not the last, so "a.b.log" becomes "a". A null name
  // selects the default, DebugTools.log.
  struct Case {
    const TCHAR* name;
    std::string stored, withoutExtension;
  } names[] = {{u"Serimate.log", "Serimate.log", "Serimate"},
               {u"a.b.log", "a.b.log", "a"},
               {u"plain", "plain", "plain"},
               {nullptr, "DebugTools.log", "DebugTools"}};
  for (const auto& c : names) {
    logger->SetFileName(c.name);
    TCHAR* name = nullptr;
    logger->GetFileName(&name);
    EXPECT_EQ(Text(name), c.stored);
    // Receives the full name, since the setter does the cutting itself.
    logger->SetFileNameWithoutExtension(c.name);
    TCHAR* bare = nullptr;
    logger->GetFileNameWithoutExtension(&bare);
    EXPECT_EQ(Text(bare), c.withoutExtension);
  }

  // The setter adds the closing backslash and creates the folder. A path that already ends in one
  // does not get a second, as the next call shows.
  logger->SetFilePath(u"C:\\Logs");
  TCHAR* folder = nullptr;
  logger->GetFilePath(&folder);
  EXPECT_EQ(Text(folder), "C:\\Logs\\");
  EXPECT_TRUE(platform::directory_exists("C:\\Logs"));
  logger->SetFilePath(u"C:\\Logs\\");
  logger->GetFilePath(&folder);
  EXPECT_EQ(Text(folder), "C:\\Logs\\");

  // An out-pointer that is already set is left alone.
  TCHAR preset[] = u"keep";
  TCHAR* out = preset;
  logger->GetFilePath(&out);
  EXPECT_EQ(out, preset);
}

TEST(DebugLogger, InitStoresFileSettingsOnlyWithTheFileBit) {
  kelvtest::CapturedLog log;
  platform::TestRoot root;
  auto* logger = CDebugLogger::GetInstance();
  // 1 | 4 lacks the file bit 2, so id, folder and file name are not stored. The type and the size,
  // raised to its minimum, still take effect.
  logger->Init(1 | 4, 5000, u"Serimate", u"C:\\Logs\\", u"Serimate.log", -2);
  EXPECT_EQ(logger->GetType(), 5);
  EXPECT_EQ(logger->GetMaxFileSize(), 100000);
  EXPECT_EQ(logger->GetEncoding(), KELV_NO_ENCODING);
  TCHAR* id = nullptr;
  logger->GetDebugId(&id);
  EXPECT_EQ(id, nullptr);
  EXPECT_TRUE(logger->GetFilePathNameText().empty());

  logger->Init(2, 10000000, u"Serimate", u"C:\\Logs\\", u"Serimate.log", -13001);
  logger->GetDebugId(&id);
  EXPECT_EQ(Text(id), "Serimate");
  // The full path is the folder followed directly by the file name, which is why the folder has to
  // end in a backslash.
  EXPECT_EQ(platform::utf16_to_utf8(logger->GetFilePathNameText()), "C:\\Logs\\Serimate.log");
  EXPECT_EQ(platform::utf16_to_utf8(logger->GetFileNameWithoutExtensionText()), "Serimate");
  EXPECT_EQ(logger->GetEncoding(), KELV_NO_ENCODING);
}

TEST(DebugLogger, DoublePercentCharAndChar2Tchar) {
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  TCHAR* copy = nullptr;
  // Doubling lets a text pass through a format string unchanged: the three percent signs here
  // become six.
  logger->DoublePercentChar(u"a%b%%", &copy);
  EXPECT_EQ(Text(copy), "a%%b%%%%");
  logger->DoublePercentChar(nullptr, &copy);
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(logger->Char2Tchar(nullptr, &copy), KELV_NULL_ARGUMENT);
  // Here the single byte E4 becomes one character, at index 5 after "Parit". The result depends on
  // the locale; the next test shows the same byte refused under UTF-8.
  ASSERT_EQ(logger->Char2Tchar("Parit\xE4t", &copy), 0);
  EXPECT_EQ(copy[5], u'\u00E4');
  delete[] copy;
}

// In a UTF-8 locale the run-time conversion decodes the text; a byte it refuses
// gives no copy.
TEST(DebugLogger, Char2TcharConvertsByTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  TCHAR* copy = nullptr;
  // The last four bytes encode a character beyond U+FFFF, which needs two UTF-16 units; converting
  // back shows that the pair stayed intact.
  EXPECT_EQ(logger->Char2Tchar("Parit\xC3\xA4t \xF0\x9F\x98\x80", &copy), 0);
  EXPECT_EQ(Text(copy), "Parit\xC3\xA4t \xF0\x9F\x98\x80");
  // E4 opens a multi-byte sequence in UTF-8, and "t" cannot continue it, so the whole conversion
  // fails and the pointer stays null.
  EXPECT_EQ(logger->Char2Tchar("Parit\xE4t", &copy), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(copy, nullptr);
  // The locale belongs to the whole process and would otherwise affect the tests that follow.
  std::setlocale(LC_CTYPE, before.c_str());
}

namespace {

struct ThrowingListener : CMessageListener {
  void ReceiveMessage(const TCHAR*) override { throw std::runtime_error("listener failed"); }
};


}  // namespace

// A failure inside a line or a listener is caught and its text reaches the
// debugger channel; the logger goes on.
TEST(DebugLogger, FailuresAreReportedOnTheDebuggerChannel) {
  kelvtest::CapturedLog log;
  auto* logger = CDebugLogger::GetInstance();
  ThrowingListener listener;
  logger->AddMessageListener(&listener);
  logger->Print(KELV_LEVEL_INFO, u"fn", u"to the listener");
  // Removed before the next step, or each later line would add another exception line and upset
  // the count.
  logger->RemoveMessageListener(&listener);
  {
    // The inner scope puts the working clock back before the last Print. With the broken clock the
    // line cannot be built, so "lost" never appears and only the exception text does.
    kelvtest::BrokenClock clock;
    platform::ScopedClock scoped(clock);
    logger->Print(KELV_LEVEL_INFO, u"fn", u"lost");
  }
  logger->Print(KELV_LEVEL_INFO, u"fn", u"after");
  const auto lines = log.lines();
  // The first message is written before its listener throws, which gives two lines; the broken
  // clock adds one and "after" the fourth.
  ASSERT_EQ(lines.size(), 4u) << log.text();
  EXPECT_NE(lines[0].find("to the listener"), std::string::npos);
  EXPECT_EQ(lines[1], "Exception: CDebugLogger::SendMessage()");
  EXPECT_EQ(lines[2], "Exception: CDebugLogger::Print()");
  EXPECT_NE(lines[3].find("after"), std::string::npos);
}

TEST(DebugLogger, SingletonIsRecreatedAfterDestroy) {
  CDebugLogger* first = CDebugLogger::GetInstance();
  EXPECT_EQ(CDebugLogger::GetInstance(), first);
  // Differs from the default of 0, so the check after destruction shows that the setting did not
  // survive.
  first->SetLogLevelValue(50);
  EXPECT_EQ(CDebugLogger::DestroySingleton(), 0);
  // Destroying twice is allowed and also returns 0. The pointer in first is dangling from here on,
  // so the checks below fetch the instance again.
  EXPECT_EQ(CDebugLogger::DestroySingleton(), 0);
  // A fresh instance has the defaults again: debugger only, every level.
  EXPECT_EQ(CDebugLogger::GetInstance()->GetLogLevel(), 0);
  EXPECT_EQ(CDebugLogger::GetInstance()->GetType(), 1);
  EXPECT_EQ(CDebugLogger::GetInstance()->GetMaxFileSize(), 10000000);
  // Leaves no instance behind, so the next GetInstance() call creates a new one.
  CDebugLogger::DestroySingleton();
}

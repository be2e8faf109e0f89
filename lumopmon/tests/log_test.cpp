// The log writer: line format, header and markers, levels, rotation, many writers at
// once, links, the module and port logs, and the registry version values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "log/log_thread.h"
#include "log/monitor_logs.h"
#include "log/version_values.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "settings/general_settings.h"
#include "testkit/planted_file.h"
#include "tests/monitor_root.h"

using lumopmon_test::MonitorRoot;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::string content;
  platform::read_whole_file(path, &content);
  return content;
}

std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The message column of a log line.
std::string messageOf(const std::string& line) {
  std::size_t cut = 0;
  for (int i = 0; i < 6 && cut != std::string::npos; ++i) cut = line.find("; ", cut == 0 ? 0 : cut + 2);
  return cut == std::string::npos ? std::string() : line.substr(cut + 2);
}

const std::string kLogDir = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\log";

}  // namespace

TEST(LogFormat, LineAndLevelNames) {
  setenv("TZ", "UTC", 1);
  tzset();
  LogMessage m;
  m.level = LOG_WARNING;
  m.line = 123;
  m.sourceFile = "src\\lumodevice";
  m.text = "hello";
  m.threadId = 0x1a2b;
  m.timeMs = 1774965909007;  // 31.03.2026 14:05:09.007 UTC
  EXPECT_EQ(LogThread::formatLine(m), "31.03.2026; 14:05:09.007; 0x00001a2b;           lumodevice;   123; WARNING; hello\r\n");
  const std::vector<std::pair<unsigned, std::string>> names = {
      {0, "ERROR"}, {1, "WARNING"}, {2, "INFO"}, {3, "DEBUG"}, {4, "PEDANT"}, {5, "UNKNWN"}};
  for (const auto& [level, name] : names) EXPECT_EQ(LogThread::levelName(level), name);
  unsetenv("TZ");
  tzset();
}

TEST(LogFormat, BackupNames) {
  EXPECT_EQ(LogThread::backupPath("C:\\log\\spoolgate.log"), "C:\\log\\spoolgate.bak");
  EXPECT_EQ(LogThread::backupPath("C:\\log\\P1"), "C:\\log\\P1.bak");
  EXPECT_EQ(LogThread::backupPath("C:\\log.d\\P1"), "C:\\log.d\\P1.bak");
}

using LogWriter = MonitorRoot;

TEST_F(LogWriter, HeaderLevelsHexdumpAndTerminatedMarker) {
  const std::string path = kLogDir + "\\P1.log";
  {
    LogThread log(path);
    log.setLevel(2);
    ASSERT_TRUE(log.start());
    log.printMessage("spoolgate", LOG_INFO, "value %d", 42);
    log.printMessage("spoolgate", LOG_DEBUG, "dropped");
    std::uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    log.hexdump("spoolgate", LOG_ERROR, bytes, sizeof bytes);
    log.stop();
    EXPECT_TRUE(log.finished());
  }
  auto lines = linesOf(readFile(path));
  ASSERT_EQ(lines.size(), 5u) << readFile(path);
  EXPECT_EQ(lines[0], LogThread::kHeader);
  EXPECT_EQ(messageOf(lines[1]), "value 42");
  EXPECT_NE(lines[1].find(";            spoolgate; "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(";    INFO; "), std::string::npos) << lines[1];
  EXPECT_EQ(messageOf(lines[2]), "hexdump 0x0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  - ................");
  EXPECT_EQ(messageOf(lines[3]), "hexdump 0x0010: 10 11 12 13 " + std::string(36, ' ') + " - ....");
  EXPECT_EQ(lines[4], LogThread::kTerminatedMarker);

  // A writer that finds the file not empty closes the old part off first.
  {
    LogThread log(path);
    log.setLevel(4);
    ASSERT_TRUE(log.start());
    log.printMessage("lumohandler", LOG_PEDANT, "again");
    log.stop();
  }
  lines = linesOf(readFile(path));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[5], LogThread::kEndMarker);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], LogThread::kHeader);
  EXPECT_EQ(messageOf(lines[8]), "again");
  EXPECT_EQ(lines[9], LogThread::kTerminatedMarker);
}

TEST_F(LogWriter, StopWritesWhatIsQueuedAndTheMarkerOfAnIdleWriter) {
  const std::string path = kLogDir + "\\idle.log";
  LogThread log(path);
  ASSERT_TRUE(log.start());
  log.printMessage("spoolgate", LOG_ERROR, "first");
  ASSERT_TRUE(waitUntil([&] { return readFile(path).find("first") != std::string::npos; }));
  for (int i = 0; i < 100; ++i) log.printMessage("spoolgate", LOG_ERROR, "late %d", i);
  log.stop();
  auto lines = linesOf(readFile(path));
  ASSERT_EQ(lines.size(), 103u);
  EXPECT_EQ(messageOf(lines[101]), "late 99");
  EXPECT_EQ(lines.back(), LogThread::kTerminatedMarker);
}

namespace {

// The load tests: kLines lines "t<thread> n<line>" (and `padding`) from each of
// kThreads threads at once; the log is stopped when they are written.
constexpr int kThreads = 8, kLines = 2000;
void WriteFromThreads(const std::string& path, const char* padding) {
  LogThread log(path);
  ASSERT_TRUE(log.start());
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t, padding] {
      for (int i = 0; i < kLines; ++i) log.printMessage("spoolgate", LOG_INFO, "t%d n%d%s", t, i, padding);
    });
  }
  for (auto& w : writers) w.join();
  log.stop();
}

}  // namespace

TEST_F(LogWriter, EightThreadsAtOnceLoseNoLine) {
  const std::string path = kLogDir + "\\load.log";
  ASSERT_NO_FATAL_FAILURE(WriteFromThreads(path, ""));
  std::vector<int> next(kThreads, 0);
  int count = 0;
  for (const auto& line : linesOf(readFile(path))) {
    int t = -1, i = -1;
    if (std::sscanf(messageOf(line).c_str(), "t%d n%d", &t, &i) != 2) continue;
    ASSERT_EQ(i, next[t]) << "thread " << t << " out of order or lost";
    ++next[t];
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LogWriter, RotationUnderLoadKeepsEveryLineInTheLogOrTheBackup) {
  // About 100 bytes a line: 16000 lines pass 1 MB once.
  platform::create_directories(kLogDir);
  platform::profile_write_string(getSettingsFilePath(), "General", "LogFileMaxSize", "1000");
  const std::string path = kLogDir + "\\rot.log";
  ASSERT_NO_FATAL_FAILURE(WriteFromThreads(path, " ...................."));
  std::string backup = readFile(kLogDir + "\\rot.bak");
  std::string current = readFile(path);
  ASSERT_FALSE(backup.empty());
  EXPECT_GE(backup.size(), 1000000u);
  EXPECT_EQ(linesOf(current).front(), LogThread::kHeader);
  std::set<std::pair<int, int>> seen;
  for (const auto& line : linesOf(backup + current)) {
    int t = -1, i = -1;
    if (std::sscanf(messageOf(line).c_str(), "t%d n%d", &t, &i) == 2) {
      EXPECT_TRUE(seen.insert({t, i}).second);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST_F(LogWriter, SmallLimitRotatesAtAThousandBytesAndReplacesTheBackup) {
  platform::create_directories(kLogDir);
  platform::profile_write_string(getSettingsFilePath(), "General", "LogFileMaxSize", "1");
  const std::string path = kLogDir + "\\small.log";
  LogThread log(path);
  ASSERT_TRUE(log.start());
  std::string text(200, 'x');
  for (int i = 0; i < 4; ++i) log.printMessage("spoolgate", LOG_INFO, "first %d %s", i, text.c_str());
  ASSERT_TRUE(waitUntil([&] { return platform::file_exists(kLogDir + "\\small.bak"); }));
  EXPECT_GE(readFile(kLogDir + "\\small.bak").size(), 1000u);
  EXPECT_NE(readFile(kLogDir + "\\small.bak").find("first 3"), std::string::npos);
  for (int i = 0; i < 4; ++i) log.printMessage("spoolgate", LOG_INFO, "second %d %s", i, text.c_str());
  ASSERT_TRUE(waitUntil([&] { return readFile(kLogDir + "\\small.bak").find("second 3") != std::string::npos; }));
  EXPECT_EQ(readFile(kLogDir + "\\small.bak").find("first"), std::string::npos);
  log.stop();
}

// The log folder is shared with the access group: a link or a pipe put in a port
// log's place is neither written through nor waited on (the writer's stop ends),
// and is said once on standard error.
TEST_F(LogWriter, NothingPlantedInTheLogsPlaceIsWrittenThroughOrWaitedOn) {
  platform::create_directories(kLogDir);
  const std::string path = platform::to_native_path(kLogDir + "\\LUMO1.log");
  for (testkit::Planted kind : testkit::kPlantedKinds) {
    SCOPED_TRACE(testkit::PlantedName(kind));
    ::unlink(path.c_str());
    testkit::PlantedFile planted(kind, path, root_.path() + "/target");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(planted.RunsWithoutBlocking([&] {
      LogThread log(kLogDir + "\\LUMO1.log");
      if (!log.start()) return;
      for (int i = 0; i < 3; ++i) log.printMessage("spoolgate", LOG_ERROR, "secret %d", i);
      log.stop();
    }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(planted.Untouched());
    std::size_t told = 0;
    for (auto at = said.find("LUMO1.log not written"); at != std::string::npos; at = said.find("LUMO1.log not written", at + 1)) ++told;
    EXPECT_EQ(told, 1u) << said;
  }
}

TEST_F(LogWriter, ModuleAndPortLogs) {
  platform::profile_write_string(getSettingsFilePath(), "General", "DllLogLevel", "4");
  LogThread* log = startModuleLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(moduleLog(), log);
  EXPECT_EQ(log->filePath(), kLogDir + "\\spoolgate.log");
  EXPECT_EQ(log->level(), 4u);
  auto port = makePortLog("P1");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->filePath(), kLogDir + "\\P1.log");
  EXPECT_EQ(port->level(), 2u);
  EXPECT_EQ(makePortLog("..\\x"), nullptr);
  EXPECT_EQ(makePortLog("a/b"), nullptr);
  EXPECT_EQ(makePortLog(""), nullptr);
  log->printMessage("spoolgate", LOG_INFO, "up");
  stopModuleLog();
  EXPECT_EQ(moduleLog(), nullptr);
  EXPECT_NE(readFile(kLogDir + "\\spoolgate.log").find(LogThread::kTerminatedMarker), std::string::npos);
}

TEST(VersionValues, Text) {
  EXPECT_EQ(versionText({4, 61, 0, 1}), "4.61 [4.61.0.0001] x32");
  EXPECT_EQ(versionText({4, 61, 2, 1}), "4.61 [4.61.2.0001] x32 BETA");
  EXPECT_EQ(versionText({2, 6, 0, 12}), "2.06 [2.06.0.0012] x32");
}

TEST_F(LogWriter, VersionValuesInTheRegistry) {
  ASSERT_TRUE(writeVersionValues("C:\\x\\spoolgate.log"));
  platform::RegKey key;
  ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver"), ERROR_SUCCESS);
  auto size = [&](const char* name) {
    DWORD n = 0;
    platform::reg_query_value(key.get(), std::string_view(name), nullptr, nullptr, &n);
    return n;
  };
  std::string version = versionText(*platform::module_version("spoolgate"));
  // Written without their NUL; the registry stores 8-bit text with the NUL added,
  // so readers always get a terminated string.
  EXPECT_EQ(size("MonitorVersion"), version.size() + 1);
  EXPECT_EQ(size("MonitorLog"), std::string("C:\\x\\spoolgate.log").size() + 1);
  EXPECT_EQ(size("MonitorBuildDate"), 12u);  // "Mmm dd yyyy" and the NUL
  EXPECT_EQ(platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "MonitorVersion"), version);
}

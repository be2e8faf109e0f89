// The folder registered here is the one the communication server's error log and
// the port monitor write into, and the old-log deletion takes only the old logs
// there.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"
#include "file_match.h"
#include "log/monitor_logs.h"
#include "log_age.h"
#include "log_files.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "settings/monitor_paths.h"
#include "tavo_error_log.h"

namespace tracedir {
namespace {

namespace fs = std::filesystem;

TEST(LogWriters, WriteIntoTheRegisteredFolderAndOnlyOldLogsAreDeleted) {
  platform::TestRoot root;
  // Paths cached by an earlier test in the same process could otherwise hide the folder registered
  // on the next line.
  resetPathCaches();
  ASSERT_EQ(RunCommandLine({u"-p", u"LumoPrinterDriver", u"-d", u"D:\\Logs\\Lumo"}), 0);

  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  EXPECT_EQ(folder, "D:\\Logs\\Lumo");
  {
    // The inner block destroys the log object before the folder is searched and files are deleted.
    CTavoErrorLog log;
    ASSERT_TRUE(log.Open("CorvelDrvErr", TAVO_LOG_NORMAL, true, false, "log"));
    EXPECT_TRUE(log.Write("written by the server"));
  }
  // This overload without arguments is a separate function from the one above that fills a string;
  // both must name the same folder, or the two writers would drift apart.
  EXPECT_EQ(GetLogFolder(), "D:\\Logs\\Lumo");
  EXPECT_EQ(logFilePath("spoolgate"), "D:\\Logs\\Lumo\\spoolgate.log");
  ASSERT_TRUE(platform::write_file_atomic(logFilePath("spoolgate"), "written by the monitor\r\n"));

  // An old server log beside the fresh ones.
  std::string old = root.native("D:\\Logs\\Lumo") + "/CorvelDrvErr-old.log";
  ASSERT_TRUE(platform::write_file_atomic(old, "old\r\n"));
  // The file has just been written and would count as fresh, so it is dated back 30 days, well
  // beyond the 7 picked below.
  std::time_t longAgo = LocalMidnight(AddDays(TodayLocal(), -30));
  struct timespec t[2] = {{longAgo, 0}, {longAgo, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), t, 0), 0);

  std::vector<std::u16string> paths;
  LogDate picked = AddDays(TodayLocal(), -7);
  CollectFiles(u"D:\\Logs\\Lumo", paths,
               FileUtils::CFileMatchDateAndExtension(LocalMidnight(AddDays(picked, 1)), {u"log", u"zip", u"commlog"}));
  // An ASSERT, so that nothing is deleted unless the old file is the only one chosen. The two
  // fresh logs have a fitting extension too and are spared by their age alone.
  ASSERT_EQ(paths, std::vector<std::u16string>{u"D:\\Logs\\Lumo\\CorvelDrvErr-old.log"});
  EXPECT_TRUE(DeleteFiles(paths, false).empty());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(platform::file_exists("D:\\Logs\\Lumo\\CorvelDrvErr.log"));
  EXPECT_TRUE(platform::file_exists("D:\\Logs\\Lumo\\spoolgate.log"));
  // Leaves no trace of this test's folder for tests that run later in the process.
  resetPathCaches();
}

}  // namespace
}  // namespace tracedir

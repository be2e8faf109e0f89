// Runs the real set-up program as a user starts it: a copy of the program in
// the test's machine root (its settings and log files lie beside it), headless
// from a script. What it showed comes back from its script log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/process.h"

namespace smtest {

inline const std::string kProgramFolder = "C:\\Program Files\\Orvanta\\Serimate\\";

class ProgramRun {
 public:
  // Copies the built program into the root.
  static void Install() {
    platform::create_directories(kProgramFolder);
    const auto built = std::filesystem::path(platform::executable_dir()).parent_path() / "bin" / "serimate";
    const auto target = platform::to_native_path(kProgramFolder + "serimate");
    std::filesystem::copy_file(built, target, std::filesystem::copy_options::overwrite_existing);
  }
  // Runs the script to the program's end (at most two minutes); its exit code.
  static DWORD Run(const std::string& script, std::string* log) {
    const std::string scriptPath = platform::machine_root() + "/run.script";
    const std::string logPath = platform::machine_root() + "/run.log";
    EXPECT_TRUE(platform::write_file_atomic(scriptPath, script));
    platform::delete_file(logPath);
    platform::ProcessOptions options;
    options.environment["ORVANTA_UI_SCRIPT"] = scriptPath;
    options.environment["ORVANTA_UI_SCRIPT_LOG"] = logPath;
    platform::Process process;
    EXPECT_TRUE(process.start(platform::to_native_path(kProgramFolder + "serimate"), {}, options));
    EXPECT_EQ(process.wait(120000), WAIT_OBJECT_0);
    log->clear();
    platform::read_whole_file(logPath, log);
    return process.exit_code();
  }
};

}  // namespace smtest

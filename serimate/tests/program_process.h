// Runs the real set-up program as a user starts it: a copy of the program in
// the test's machine root (its settings and log files lie beside it), headless
// from a script. What it showed comes back from its script log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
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

// Whether the script log holds `line` as a whole line.
inline bool Has(const std::string& log, const std::string& line) { return log.find(line + "\n") != std::string::npos; }

// Expects each of `lines` whole in the script log.
inline void ExpectLines(const std::string& log, std::initializer_list<const char*> lines) {
  for (const char* line : lines) EXPECT_TRUE(Has(log, line)) << line << "\n" << log;
}

// Expects the script log to show control `id` visible and enabled with item `sel` selected.
inline void ExpectSelected(const std::string& log, int id, int sel) {
  const std::string start =
      "control " + std::to_string(id) + " visible=1 enabled=1 sel=" + std::to_string(sel) + " ";
  EXPECT_NE(log.find(start), std::string::npos) << log;
}

// Expects a run that showed no message box and logged no failure or refusal.
inline void ExpectNoBoxOrFailure(const std::string& log) {
  EXPECT_EQ(log.find("box "), std::string::npos) << log;
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

// The program's own log file after its run; expects its stop logged and
// `password` nowhere in it.
inline std::string ExpectProgramLogWithout(const std::string& password) {
  std::string file;
  EXPECT_TRUE(platform::read_whole_file(kProgramFolder + "Serimate.log", &file));
  EXPECT_NE(file.find("STOP Serimate"), std::string::npos);
  EXPECT_EQ(file.find(password), std::string::npos) << "the new password reached the log";
  return file;
}

}  // namespace smtest

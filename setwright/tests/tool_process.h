// Runs the real port tool as its callers do: a process with an argument vector,
// headless from a script, in the test's machine root. What it showed comes back
// from its script log.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace setwright_test {

inline std::string ToolPath() {
  return (std::filesystem::path(platform::executable_dir()).parent_path() / "bin" / "setwright").string();
}

// One run: started by Start(), ended by Finish().
class ToolRun {
 public:
  // `name` keeps the script and log files of parallel runs apart.
  ToolRun(const std::string& name, const std::string& script) {
    script_ = platform::machine_root() + "/" + name + ".script";
    log_ = platform::machine_root() + "/" + name + ".log";
    EXPECT_TRUE(platform::write_file_atomic(script_, script));
    platform::delete_file(log_);
  }
  bool Start(const std::vector<std::string>& args) {
    platform::ProcessOptions options;
    options.environment["ORVANTA_UI_SCRIPT"] = script_;
    options.environment["ORVANTA_UI_SCRIPT_LOG"] = log_;
    return process_.start(ToolPath(), args, options);
  }
  // Waits for the end (at most a minute); the exit code.
  DWORD Finish() {
    EXPECT_EQ(process_.wait(60000), WAIT_OBJECT_0);
    return process_.exit_code();
  }
  bool Running() { return process_.running(); }
  std::string Log() const {
    std::string text;
    platform::read_whole_file(log_, &text);
    return text;
  }

 private:
  std::string script_, log_;
  platform::Process process_;
};

}  // namespace setwright_test

// What the print-chain fixtures share: the temporary machine root, the
// sanitizer reports of the chain's processes, and running a program to its end.
//
// Every process of the chain inherits this environment. The monitor carries its
// own copy of the platform layer, whose globals the daemon's copy replaces when
// it loads; the address sanitizer's one-definition check would report that
// planned duplicate. The daemon and the server run detached, so the sanitizers'
// reports go to files "sanitizer*" in the root, which CheckReports reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/test_root.h"
#include "spooler_test_support.h"

namespace e2e {

class ChainRoot {
 protected:
  ChainRoot() {
    const std::string reports = "log_path=" + root_.path() + "/sanitizer";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* options = std::getenv(name);
      savedOptions_.emplace_back(name, options ? std::optional<std::string>(options) : std::nullopt);
      std::string value = options ? std::string(options) + ":" : std::string();
      if (std::string(name) == "ASAN_OPTIONS") value += "detect_odr_violation=0:";
      ::setenv(name, (value + reports).c_str(), 1);
    }
  }
  ~ChainRoot() {
    for (const auto& [name, value] : savedOptions_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ChainRoot(const ChainRoot&) = delete;
  ChainRoot& operator=(const ChainRoot&) = delete;

  // A failure for every sanitizer report a process of the chain wrote; called
  // once the chain's processes have ended.
  void CheckReports() {
    for (const auto& entry : std::filesystem::directory_iterator(root_.path())) {
      if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
      std::string report;
      platform::read_whole_file(entry.path().string(), &report);
      ADD_FAILURE() << "a process of the chain reported:\n" << report;
    }
  }

  // Runs one of the build's programs to its end; its output goes to run<n>.out/.err.
  spooler_test::ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
    return spooler_test::run_program(root_.path() + "/run" + std::to_string(++runs_),
                                     spooler_test::program_path(program), args, 120000);
  }

  platform::TestRoot root_;
  int runs_ = 0;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> savedOptions_;
};

}  // namespace e2e

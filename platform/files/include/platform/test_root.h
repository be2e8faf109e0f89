// A temporary machine root for one test: made fresh under $TMPDIR (or /tmp), set as
// this process's root and as ORVANTA_ROOT (so processes the test starts use it too),
// and removed again with everything in it when the object goes. The previous root
// and ORVANTA_ROOT come back. Keep ORVANTA_KEEP_TEST_ROOT=1 set to keep the folder
// for a look after a failure.
//
//   TEST(Thing, Works) {
//     platform::TestRoot root;
//     ... everything here reads and writes under root.path() ...
//   }
#pragma once
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace platform {

class TestRoot {
 public:
  TestRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvanta-test-XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("TestRoot: cannot make " + templ);
    path_ = templ;
    if (const char* old = std::getenv("ORVANTA_ROOT")) old_env_ = old;
    setenv("ORVANTA_ROOT", path_.c_str(), 1);
    set_machine_root(path_);
  }
  ~TestRoot() {
    set_machine_root("");
    if (old_env_) {
      setenv("ORVANTA_ROOT", old_env_->c_str(), 1);
    } else {
      unsetenv("ORVANTA_ROOT");
    }
    const char* keep = std::getenv("ORVANTA_KEEP_TEST_ROOT");
    if (!(keep && *keep == '1')) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  // The root folder (native path, no trailing slash).
  const std::string& path() const { return path_; }
  // The native path of a Windows path under this root.
  std::string native(const PathArg& windows_path) const { return to_native_path(windows_path); }

 private:
  std::string path_;
  std::optional<std::string> old_env_;
};

}  // namespace platform

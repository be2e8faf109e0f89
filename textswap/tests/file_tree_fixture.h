// The small folder tree the file-tree tools' tests run over (textswap's and
// filepurge's), under a test root, with the debugger trace captured.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/test_root.h"

namespace file_tree_test {

namespace fs = std::filesystem;

inline void Put(const std::string& windows_path, const std::string& text) {
  std::string native = platform::to_native_path(windows_path);
  fs::create_directories(fs::path(native).parent_path());
  std::ofstream(native, std::ios::binary) << text;
}

inline std::string Get(const std::string& windows_path) {
  std::string text;
  platform::read_whole_file(windows_path, &text);
  return text;
}

inline std::string NativeGet(const std::string& windows_folder, const std::string& name) {
  std::string text;
  platform::read_whole_file(platform::to_native_path(windows_folder) + "/" + name, &text);
  return text;
}

inline bool Exists(const std::string& windows_path) { return fs::exists(platform::to_native_path(windows_path)); }

// C:\t holds a.dll at the top, in x, a case variant A.DLL in x, and a folder
// named a.dll holding another a.dll; C:\new\a.dll is the new version.
class FileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("C:\\new\\a.dll", "new");
    Put("C:\\t\\a.dll", "old1");
    Put("C:\\t\\x\\a.dll", "old2");
    // Made natively: the path layer would find the existing a.dll for it.
    std::ofstream(platform::to_native_path("C:\\t\\x") + "/A.DLL", std::ios::binary) << "case";
    Put("C:\\t\\y\\a.dll\\a.dll", "old3");
    Put("C:\\t\\b.dll", "other");
  }
  // The tools change the current folder while they walk; the next test in the
  // process starts in the folder this one started in, not in a deleted root.
  struct KeepCurrentFolder {
    fs::path saved = fs::current_path();
    ~KeepCurrentFolder() {
      std::error_code ignored;
      fs::current_path(saved, ignored);
    }
  } folder_;
  platform::TestRoot root_;
  platform::ScopedDebugCapture trace_;
};

}  // namespace file_tree_test

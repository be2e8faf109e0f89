// A fresh machine root per test with the configuration folder made, and raw access
// to the four device and link files, so a test can lay a file out byte for byte
// and read back exactly what was written.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ini/lumo_drv_ini_mgr.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "trimpanel_shared/config_folders.h"

class PortFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommonAppDataDir();  // the folder an earlier test's root gave
    platform::create_directories(mgr_.GetConfigFilePath(""));
  }

  // `text` uses "\n", written as CR LF.
  void WriteRaw(const char* fileName, const std::string& text) {
    ASSERT_TRUE(platform::write_file_atomic(mgr_.GetConfigFilePath(fileName), Crlf(text)));
  }
  std::string ReadRaw(const char* fileName) {
    std::string data;
    platform::read_whole_file(mgr_.GetConfigFilePath(fileName), &data);
    return data;
  }
  static std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }

  platform::TestRoot root_;
  CLumoDrvIniMgr mgr_;
};

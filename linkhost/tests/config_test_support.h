// Test helpers for the settings files: a fresh machine root per test with the
// telegram pool (and so the error log object) started, and raw file writing, so the
// files look exactly as another program wrote them.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "links/profibus/config_link_pb.h"
#include "links/serial/serial_link_kinds.h"
#include "links/tcp/config_link_tcp.h"
#include "links/usb/config_link_usb.h"
#include "settings/config_files.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "tavo_error_log.h"
#include "testkit/log_reader.h"

// Devices read the settings class of their link kind, as the server's kinds
// register them.
inline void RegisterLinkSettings() {
  RegisterModemLinkSettings();
  RegisterProfibusLinkSettings();
  RegisterTcpLinkSettings();
  RegisterUsbLinkSettings();
}

class ConfigFileTest : public ::testing::Test {
 protected:
  ConfigFileTest() { RegisterLinkSettings(); }

  // The path of a configuration file as the server finds it.
  static std::string PathOf(const char* fileName) {
    auto path = TavoConfigFilePath(fileName);
    EXPECT_TRUE(path.has_value());
    return path.value_or("");
  }

  // Writes the file byte for byte; `text` uses "\n", written as CR LF.
  void WriteFile(const char* fileName, const std::string& text) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    const std::string path = PathOf(fileName);
    platform::create_directories(ReplaceFileName(path, ""));
    ASSERT_TRUE(platform::write_file_atomic(path, crlf));
  }

  std::string ReadFile(const char* fileName) {
    std::string data;
    platform::read_whole_file(PathOf(fileName), &data);
    return data;
  }

  // Starts the error log `name` at `level` in the log folder; Log answers what
  // it wrote so far, ReadLog closes it and answers what it wrote.
  void OpenLog(const char* name = "TestLog", int level = TAVO_LOG_DEBUG) {
    ASSERT_TRUE(TavoLogCreate());
    std::string folder;
    ASSERT_TRUE(GetLogFolder(folder));
    platform::create_directories(folder);
    ASSERT_TRUE(TavoLogOpen(name, level, true, false, "LOG"));
  }
  static std::string Log() { return testkit::LogReader(TavoLogGet()->GetFileName()).Text(); }
  std::string ReadLog() {
    const std::string logFile = TavoLogGet()->GetFileName();
    TavoLogDestroy();
    std::string log;
    EXPECT_TRUE(platform::read_whole_file(logFile, &log));
    return log;
  }

  platform::TestRoot root_;
};

// Shared fixture of the telegram tests: a fresh machine root, the pool started
// with its error log open at DEBUG in C:\logs, and helpers to build telegrams from
// bytes and to look for log entries.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/test_root.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "testkit/log_reader.h"
#include "testkit/tel.h"

using testkit::Bytes;
using testkit::TelBytes;
using testkit::TelFromBody;
using testkit::TelPtr;
using testkit::WrittenBytes;

class TelTest : public ::testing::Test {
 protected:
  static constexpr const char* kLogFile = "C:\\logs\\TelTest.log";

  TelTest() {
    platform::create_directories("C:\\logs");
    TavoTelMgrInit();
    TavoLogOpen("TelTest", TAVO_LOG_DEBUG, true, false, "C:\\logs\\");
    startCount_ = TavoTelMgrGet()->GetCount();
  }
  ~TelTest() override {
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), startCount_) << "telegrams not freed";
    TavoTelMgrExit();
  }

  // The whole log file as written so far, and its entries (testkit::LogReader).
  std::string LogText() const { return log_.Text(); }
  size_t CountEntries(int level, const std::string& message) const { return log_.CountEntries(level, message); }
  bool HasEntry(int level, const std::string& message) const { return log_.HasEntry(level, message); }
  size_t CountLevel(int level) const { return log_.CountLevel(level); }

  platform::TestRoot root_;

 private:
  testkit::LogReader log_{kLogFile};
  size_t startCount_ = 0;
};

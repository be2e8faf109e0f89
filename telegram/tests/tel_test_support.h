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

using Bytes = std::vector<BYTE>;

struct TelDeleter {
  void operator()(CTavoTel* tel) const { FreeTel(tel); }
};
using TelPtr = std::unique_ptr<CTavoTel, TelDeleter>;

// The telegram's bytes from byte 0 to its data length.
inline Bytes TelBytes(const CTavoTel& tel) {
  return Bytes(tel.Buffer(), tel.Buffer() + tel.DataLength());
}

// The bytes written so far, from byte 0 to the write cursor.
inline Bytes WrittenBytes(const CTavoTel& tel) {
  return Bytes(tel.Buffer(), tel.Buffer() + tel.WriteOffset());
}

// A pool telegram holding four zero header bytes and then `body`, as received.
inline TelPtr TelFromBody(const Bytes& body) {
  Bytes all(4, 0);
  all.insert(all.end(), body.begin(), body.end());
  TelPtr tel(TavoCreateTel(1, WORD(all.size())));
  if (tel) tel->SetContent(all.data(), all.size());
  return tel;
}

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

  // The whole log file as written so far.
  std::string LogText() const {
    std::string text;
    platform::read_whole_file(kLogFile, &text);
    return text;
  }
  // How often an entry of `level` with exactly `message` is in the log.
  size_t CountEntries(int level, const std::string& message) const {
    const std::string needle = platform::format("%7s; %s;", TavoLogLevelName(level), message.c_str());
    const std::string text = LogText();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  bool HasEntry(int level, const std::string& message) const { return CountEntries(level, message) > 0; }
  // How many entries of `level` the log holds.
  size_t CountLevel(int level) const {
    const std::string needle = platform::format("; %7s; ", TavoLogLevelName(level));
    const std::string text = LogText();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  platform::TestRoot root_;

 private:
  size_t startCount_ = 0;
};

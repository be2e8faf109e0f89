// The spooler running in the test process with the test monitor installed as
// "Test Monitor" (module testmon.so in System32). The client calls run in process,
// as they do for a monitor inside the daemon.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "spooler.h"
#include "spooler_test_support.h"

namespace spooler_test {

class InProcessSpooler : public ::testing::Test {
 protected:
  void SetUp() override {
    install_module("testmon.so", "testmon.so");
    start();
    ASSERT_TRUE(add_monitor(u"Test Monitor", u"testmon.so")) << platform::last_error();
  }
  void TearDown() override { stop(); }

  void start() {
    spooler_ = std::make_unique<platform::spooler::Spooler>();
    spooler_->set_chunk_size(chunk_);
    platform::spooler::Spooler::set_local(spooler_.get());
    spooler_->start();
  }
  void stop() {
    if (!spooler_) return;
    spooler_->stop();
    platform::spooler::Spooler::set_local(nullptr);
    spooler_.reset();
  }
  void restart() {
    stop();
    start();
  }
  void set_chunk(DWORD bytes) {
    chunk_ = bytes;
    spooler_->set_chunk_size(bytes);
  }

  platform::TestRoot root_;
  TestMonitorFiles monitor_{root_};
  std::unique_ptr<platform::spooler::Spooler> spooler_;
  DWORD chunk_ = 4096;
};

// A device mode with a form name and a private block of `extra` bytes.
inline std::vector<BYTE> make_devmode(const std::u16string& form, WORD extra = 16) {
  std::vector<BYTE> bytes(sizeof(DEVMODEW) + extra);
  auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
  dm->dmSpecVersion = DM_SPECVERSION;
  dm->dmSize = sizeof(DEVMODEW);
  dm->dmDriverExtra = extra;
  dm->dmFields = DM_FORMNAME | DM_PAPERSIZE;
  dm->dmPaperSize = DMPAPER_USER;
  for (std::size_t i = 0; i < form.size() && i + 1 < CCHFORMNAME; ++i) dm->dmFormName[i] = form[i];
  for (WORD i = 0; i < extra; ++i) bytes[sizeof(DEVMODEW) + i] = static_cast<BYTE>(0xA0 + i);
  return bytes;
}

inline const DEVMODEW* as_devmode(const std::vector<BYTE>& bytes) {
  return reinterpret_cast<const DEVMODEW*>(bytes.data());
}

}  // namespace spooler_test

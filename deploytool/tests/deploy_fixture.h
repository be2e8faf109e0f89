// The installer under test: a fresh machine root with the spooler running in the
// test process (the test port monitor installed as a module), the debugger trace
// and the message boxes captured, and retries that wait for nothing.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "command/install_context.h"
#include "command/run_install_command.h"
#include "platform/debug_output.h"
#include "platform/notifier.h"
#include "platform/winspool_drivers.h"
#include "spooler.h"
#include "spooler_test_support.h"

namespace deploytool_test {

// Gives a test its own machine root and local spooler, and the means to run the installer and look
// at the outcome. Run sends a command line through RunInstallCommand with one context that lives
// as long as the test; Boxes and Trace return what was captured. The static helpers go past the
// installer and prepare or read the spooler and the files directly, so they need the spooler that
// SetUp has registered and started. Derived fixtures call this SetUp first and then add their
// folders, monitors and printers.
class DeployFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    spooler_test::install_module("testmon.so", "testmon.so");
    spooler_ = std::make_unique<platform::spooler::Spooler>();
    // The spooler stays owned by spooler_; only its address is handed over, and TearDown takes it
    // back before the member is destroyed.
    platform::spooler::Spooler::set_local(spooler_.get());
    spooler_->start();
    // Waits are added up instead of slept: 11 retries of 500 ms leave 5500 here and cost no time.
    ctx_.sleep = [this](DWORD ms) { slept_ms_ += ms; };
  }
  void TearDown() override {
    spooler_->stop();
    platform::spooler::Spooler::set_local(nullptr);
  }

  // Runs the installer with `words` behind the program's own name.
  int Run(const std::string& words) {
    // The context is shared by the runs of a test, so the result of an earlier failure is cleared.
    // Clock functions and wait times set by a test stay as they are.
    ctx_.result = deploytool::kResultOk;
    return deploytool::RunInstallCommand(ctx_, words.empty() ? "deploytool" : "deploytool " + words);
  }

  std::vector<platform::RecordingNotifier::Box> Boxes() const { return boxes_.boxes(); }
  std::string Trace() const { return trace_.text(); }

  // A file of `bytes` bytes in the printer-driver directory.
  static void PutDriverFile(const std::string& name, std::size_t bytes = 4) {
    spooler_test::write_file(platform::to_native_path("C:\\Windows\\System32\\spool\\drivers\\w32x86\\" + name),
                             std::string(bytes, 'x'));
  }
  static bool AddDriver(const std::u16string& name) {
    // The drivers added here share this one small file, which has to be in the driver directory
    // before the spooler is asked to take it.
    PutDriverFile("drv.bin");
    // Writable copies, because the record holds non-const pointers; they have to live until the
    // call returns.
    std::u16string n = name, env = u"Windows NT x86", file = u"drv.bin";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = n.data();
    info.pEnvironment = env.data();
    info.pDriverPath = file.data();
    return platform::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES);
  }
  static bool HasDriver(const std::u16string& name) {
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buf(4096);
    // A failed enumeration, such as a list longer than 4096 bytes, also gives false.
    if (!platform::EnumPrinterDriversW(nullptr, nullptr, 1, buf.data(), 4096, &needed, &count)) return false;
    const auto* d = reinterpret_cast<const DRIVER_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i)
      if (name == d[i].pName) return true;
    return false;
  }
  static std::vector<std::u16string> Monitors() {
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buf(4096);
    std::vector<std::u16string> names;
    if (!platform::EnumMonitorsW(nullptr, 1, buf.data(), 4096, &needed, &count)) return names;
    const auto* m = reinterpret_cast<const MONITOR_INFO_1W*>(buf.data());
    // The names lie inside buf, so they are copied out before it goes.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(m[i].pName);
    return names;
  }
  static std::vector<std::u16string> Printers() {
    DWORD needed = 0, count = 0;
    std::vector<BYTE> buf(8192);
    std::vector<std::u16string> names;
    if (!platform::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), 8192, &needed, &count)) return names;
    const auto* p = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) names.emplace_back(p[i].pPrinterName);
    return names;
  }
  static std::string ReadFile(const std::string& windows_path) {
    std::string text;
    platform::read_whole_file(windows_path, &text);
    return text;
  }

  // Members are built in this order and destroyed in reverse: monitor_ is made from root_, and
  // scoped_boxes_ refers to boxes_, so neither pair may be swapped.
  platform::TestRoot root_;
  spooler_test::TestMonitorFiles monitor_{root_};
  std::unique_ptr<platform::spooler::Spooler> spooler_;
  platform::RecordingNotifier boxes_;
  platform::ScopedNotifier scoped_boxes_{boxes_};
  platform::ScopedDebugCapture trace_;
  deploytool::InstallContext ctx_;
  DWORD slept_ms_ = 0;
};

}  // namespace deploytool_test

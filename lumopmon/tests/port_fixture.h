// The port monitor against the spooler running in this process: a fresh machine
// root with the monitor's path caches emptied, the module log running, device
// files and settings written by the test, every port closed at the end.
#pragma once
#include <string>

#include "in_process_fixture.h"
#include "log/monitor_logs.h"
#include "platform/profile.h"
#include "port/lumo_port_monitor.h"
#include "settings/monitor_paths.h"
#include "texts/language_texts.h"

namespace lumopmon_test {

inline constexpr const char* kConfig = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config";

class PortTest : public spooler_test::InProcessSpooler {
 protected:
  void SetUp() override {
    resetPathCaches();
    resetLanguageTexts();
    spooler_test::InProcessSpooler::SetUp();
    getSettingsFilePath();  // makes the configuration folder, or the settings below are never written
    setting("CleanUpAfterSeconds", "0");
    startModuleLog();
  }
  void TearDown() override {
    LumoPortMonitor::DeleteAllMonitors();
    stopModuleLog();
    spooler_test::InProcessSpooler::TearDown();
    resetLanguageTexts();
    resetPathCaches();
  }
  static void setting(const char* key, const char* value) {
    platform::profile_write_string(std::string(kConfig) + "\\lumopmon.ini", "General", key, value);
  }
  // Adds a device section to CorvelDrvDev.ini (empty category or type: key left out).
  static void mainDevice(const std::string& name, const std::string& category = "", const std::string& type = "") {
    std::string file = std::string(kConfig) + "\\CorvelDrvDev.ini";
    platform::profile_write_string(file, name, "link", "1");
    if (!category.empty()) platform::profile_write_string(file, name, "bereich", category);
    if (!type.empty()) platform::profile_write_string(file, name, "tavotyp", type);
  }
  static void compactDevice(const std::string& name) {
    platform::profile_write_string(std::string(kConfig) + "\\CorvelDrvDev58.ini", name, "link", "1");
  }
  static HANDLE open(const std::u16string& name) {
    std::u16string n = name;
    HANDLE h = nullptr;
    EXPECT_TRUE(LumoPortMonitor::OpenPort(nullptr, n.data(), &h));
    return h;
  }
};

}  // namespace lumopmon_test

// The port monitor's port dialogs start the real port tool (headless, from a
// script, as the monitor finds it in System32) and the port it adds and
// configures is then one of the monitor's ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "port/lumo_port_monitor.h"
#include "port/port_dialogs.h"
#include "settings/monitor_paths.h"
#include "tests/tool_process.h"

namespace {

// The tests read this file directly, so they check what the tool saved and not what the monitor
// reports about it.
constexpr const char* kDeviceFile = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config\\CorvelDrvDev.ini";

class PortMonitorTool : public ::testing::Test {
 protected:
  // The cached paths are dropped first, since an earlier test had another root. The link puts the
  // built tool where the monitor looks for it.
  void SetUp() override {
    resetPathCaches();
    platform::create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config");
    platform::create_directories("C:\\Windows\\System32");
    std::filesystem::create_symlink(setwright_test::ToolPath(),
                                    platform::to_native_path("C:\\Windows\\System32\\Setwright"));
  }
  // Without this, a tool started by a later test would run this test's script.
  void TearDown() override {
    unsetenv("ORVANTA_UI_SCRIPT");
    resetPathCaches();
  }
  // The script the next started tool runs.
  void Script(const std::string& text) {
    const std::string path = platform::machine_root() + "/tool.script";
    ASSERT_TRUE(platform::write_file_atomic(path, text));
    setenv("ORVANTA_UI_SCRIPT", path.c_str(), 1);
  }
  // The usual two calls: the first, without a buffer, asks for the size, the second fills it. The
  // names are copied because pName points into the buffer, which ends with this function. A failed
  // second call also gives an empty list.
  static std::vector<std::u16string> Ports() {
    DWORD needed = 0, count = 0;
    LumoPortMonitor::EnumPorts(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    std::vector<std::u16string> names;
    if (!LumoPortMonitor::EnumPorts(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return names;
    auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) names.push_back(info[i].pName);
    return names;
  }

  platform::TestRoot root_;
};

TEST_F(PortMonitorTool, AddedAndConfiguredPortIsListed) {
  // Names the port and confirms, then picks entry 2 of the port list in the second dialog. Entries
  // count from 0, so nummer is saved as 3.
  Script("dialog 130\ntext 1015 Halle 1\nclick 1\ndialog 102\nselect 1006 2\nclick 1\n");
  PWSTR name = nullptr;
  ASSERT_TRUE(AddPortUI(nullptr, nullptr, nullptr, &name));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Halle 1");
  // The returned name belongs to the caller, who frees it.
  std::free(name);
  EXPECT_EQ(platform::profile_get_string(kDeviceFile, "Halle 1", "nummer"), "3");

  // The same port is switched to TCP/IP, so typ must change in the existing section.
  Script("dialog 102\nclick 1004\ntext 1010 10.0.0.5\nclick 1\n");
  ASSERT_TRUE(ConfigurePortUI(nullptr, nullptr, u"Halle 1"));
  EXPECT_EQ(platform::profile_get_string(kDeviceFile, "Halle 1", "typ"), "5");
  EXPECT_EQ(platform::profile_get_string(kDeviceFile, "Halle 1", "ipAddr"), "10.0.0.5");
  EXPECT_EQ(Ports(), std::vector<std::u16string>{u"Halle 1"});

  // An empty script: deleting needs no input.
  Script("");
  ASSERT_TRUE(DeletePortUI(nullptr, nullptr, u"Halle 1"));
  EXPECT_TRUE(Ports().empty());
}

}  // namespace

// The port dialogs start the port tool with an argument vector and wait for it;
// the Xcv table.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/notifier.h"
#include "port/monitor_install.h"
#include "port/port_dialogs.h"
#include "tests/port_job_fixture.h"

using namespace lumopmon_test;

namespace {

class PortDialogs : public PortTest {
 protected:
  // A stand-in port tool that writes one argument a line into args.txt beside it.
  void installTool() {
    platform::create_directories("C:\\Windows\\System32");
    std::string tool = platform::to_native_path("C:\\Windows\\System32\\Setwright");
    spooler_test::write_file(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(tool.c_str(), 0755);
  }
  std::string args() {
    return spooler_test::read_file(platform::to_native_path("C:\\Windows\\System32\\args.txt"));
  }
};

TEST_F(PortDialogs, ToolGetsThePortNameAsOneArgument) {
  installTool();
  struct Row {
    BOOL (*call)(PCWSTR, HWND, PCWSTR);
    const char16_t* port;
    std::string expected;
  } rows[] = {
      {&ConfigurePortUI, u"Hall 2 \"left\" %WINDIR% $HOME", "-ConfigPort\nHall 2 \"left\" %WINDIR% $HOME\n"},
      {&DeletePortUI, u"LUMO1", "-DeletePort\nLUMO1\n"},
      {&ConfigurePortUI, u"Halle S\u00fcd \u20ac", "-ConfigPort\nHalle S\xFC" "d \x80\n"},  // 8-bit text is Windows-1252
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(row.call(nullptr, nullptr, row.port));
    EXPECT_EQ(args(), row.expected);
  }
}

TEST_F(PortDialogs, AddPortNamesTheLastDevice) {
  installTool();
  PWSTR name = reinterpret_cast<PWSTR>(1);
  mainDevice("FIRST");
  mainDevice("SECOND", "2", "4");
  ASSERT_TRUE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(args(), "-AddPort\n");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"SECOND");
  std::free(name);
  compactDevice("SMALL");
  ASSERT_TRUE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(std::u16string(name), u"SMALL");
  std::free(name);
  EXPECT_TRUE(AddPortUI(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(PortDialogs, MissingToolCancels) {
  PWSTR name = reinterpret_cast<PWSTR>(1);
  platform::set_last_error(0);
  EXPECT_FALSE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(platform::last_error(), ERROR_CANCELLED);
  EXPECT_FALSE(ConfigurePortUI(nullptr, nullptr, u"LUMO1"));
  EXPECT_EQ(platform::last_error(), ERROR_CANCELLED);
  EXPECT_NE(logOnceItHolds(moduleLog(), "Can't create process \"C:\\Windows\\System32\\Setwright\" - rc="), "");
}

TEST_F(PortTest, XcvTable) {
  std::u16string port = u"LUMO1";
  struct Row {
    const char16_t* name;
    DWORD outSize;
    DWORD result;
  } rows[] = {
      {u"AddPort", 0, ERROR_SUCCESS},   {u"DeletePort", 0, ERROR_SUCCESS}, {u"PortExists", 0, ERROR_SUCCESS},
      {u"MonitorUI", 40, ERROR_SUCCESS}, {u"MonitorUI", 8, ERROR_INSUFFICIENT_BUFFER},
      {u"monitorui", 40, ERROR_INVALID_DATA}, {nullptr, 40, ERROR_INVALID_DATA}, {u"Other", 40, ERROR_INVALID_DATA},
  };
  for (const Row& row : rows) {
    BYTE out[40] = {};
    DWORD needed = 0;
    EXPECT_EQ(LumoPortMonitor::XcvDataPort(nullptr, row.name, reinterpret_cast<PBYTE>(port.data()),
                                           static_cast<DWORD>(2 * (port.size() + 1)), out, row.outSize, &needed),
              row.result);
    if (row.name && std::u16string_view(row.name) == u"MonitorUI") {
      EXPECT_EQ(needed, 2 * (std::char_traits<char16_t>::length(kModuleFileName) + 1));
      if (row.result == ERROR_SUCCESS) {
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out)), kModuleFileName);
      }
    }
  }
  HANDLE xcv = nullptr;
  EXPECT_TRUE(LumoPortMonitor::XcvOpenPort(nullptr, u"LUMO1", 0, &xcv));
  EXPECT_TRUE(LumoPortMonitor::XcvClosePort(xcv));
}

}  // namespace

namespace {

TEST_F(PortTest, InstallWhenPresent) {
  platform::RecordingNotifier boxes;
  platform::ScopedNotifier useBoxes(boxes);
  EXPECT_EQ(installMonitor(), -1);  // no module in System32 to load
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "spoolgate installation error");
  EXPECT_EQ(boxes.boxes()[0].style, platform::MB_ICONERROR);
  // The name taken (here by the test monitor's module): installed already, no box.
  ASSERT_TRUE(spooler_test::add_monitor(u"ORVANTA LUMO-Port", u"testmon.so"));
  EXPECT_EQ(installMonitor(), 0);
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

// A clock whose sleeps take no time; the monitor appears at the given sleep.
class MonitorAppearsClock : public platform::ManualClock {
 public:
  explicit MonitorAppearsClock(int atSleep) : atSleep_(atSleep) {}
  void sleep_ms(std::uint32_t ms) override {
    platform::ManualClock::sleep_ms(ms);
    if (++sleeps_ == atSleep_) {
      EXPECT_TRUE(spooler_test::add_monitor(u"ORVANTA LUMO-Port", u"testmon.so"));
    }
  }

 private:
  int atSleep_;
  int sleeps_ = 0;
};

TEST_F(PortTest, UninstallTriesTenTimesHalfASecondApart) {
  struct Row {
    int appearsAtSleep;  // 0: there from the start; -1: never
    int result;
    std::uint64_t sleptMs;
  } rows[] = {{0, 0, 0}, {3, 0, 1500}, {10, -1, 5000}, {-1, -1, 5000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.appearsAtSleep);
    platform::RecordingNotifier boxes;
    platform::ScopedNotifier useBoxes(boxes);
    if (row.appearsAtSleep == 0) {
      ASSERT_TRUE(spooler_test::add_monitor(u"ORVANTA LUMO-Port", u"testmon.so"));
    }
    MonitorAppearsClock clock(row.appearsAtSleep);
    platform::ScopedClock useClock(clock);
    EXPECT_EQ(uninstallMonitor(), row.result);
    EXPECT_EQ(clock.slept_ms(), row.sleptMs);
    if (row.result == 0) {
      EXPECT_TRUE(boxes.boxes().empty());
    } else {
      ASSERT_EQ(boxes.boxes().size(), 1u);
      EXPECT_EQ(boxes.boxes()[0].caption, "spoolgate uninstallation error");
      EXPECT_EQ(boxes.boxes()[0].style, platform::MB_ICONERROR);
    }
    // The monitor that appeared after the tenth try is still there.
    std::u16string environment = u"Windows NT x86", name = u"ORVANTA LUMO-Port";
    platform::DeleteMonitorW(nullptr, environment.c_str(), name.c_str());
  }
}

}  // namespace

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
#include "tests/port_fixture.h"

using namespace lumopmon_test;

namespace {

// Fixture for the dialog functions. A small shell script takes the place of the tool and records
// what it was started with. A test calls installTool() first, then a dialog function, then args().
// A test that leaves installTool() out gets the behaviour for a tool that cannot be started.
class PortDialogs : public PortTest {
 protected:
  // A stand-in port tool that writes one argument a line into args.txt beside it.
  void installTool() {
    // The script is written into this directory, so the directory has to exist before write_file
    // runs.
    platform::create_directories("C:\\Windows\\System32");
    std::string tool = platform::to_native_path("C:\\Windows\\System32\\Setwright");
    // printf repeats its format for each argument, so a port name wrongly split at its spaces
    // would show up as extra lines. The redirection truncates the file, so args() sees only the
    // latest start.
    spooler_test::write_file(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    ::chmod(tool.c_str(), 0755);
  }
  std::string args() {
    return spooler_test::read_file(platform::to_native_path("C:\\Windows\\System32\\args.txt"));
  }
};

TEST_F(PortDialogs, ToolGetsThePortNameAsOneArgument) {
  installTool();
  // The first name holds spaces, double quotes and two variable references. It must reach the tool
  // as one line with %WINDIR% and $HOME unexpanded, which fails if the command passes through a
  // shell or is quoted wrongly.
  struct Row {
    BOOL (*call)(PCWSTR, HWND, PCWSTR);
    const char16_t* port;
    std::string expected;
  } rows[] = {
      {&ConfigurePortUI, u"Hall 2 \"left\" %WINDIR% $HOME", "-ConfigPort\nHall 2 \"left\" %WINDIR% $HOME\n"},
      {&DeletePortUI, u"LUMO1", "-DeletePort\nLUMO1\n"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(row.call(nullptr, nullptr, row.port));
    EXPECT_EQ(args(), row.expected);
  }
}

// Covers the name AddPortUI hands back after the tool has ended: the device registered last,
// whether it came from mainDevice or compactDevice.
TEST_F(PortDialogs, AddPortNamesTheLastDevice) {
  installTool();
  // A non-null dummy, so that the checks below can tell a written result from an untouched
  // variable.
  PWSTR name = reinterpret_cast<PWSTR>(1);
  mainDevice("FIRST");
  mainDevice("SECOND", "2", "4");
  ASSERT_TRUE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(args(), "-AddPort\n");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"SECOND");
  // The returned name belongs to the caller and is released with free(), so it has to come from
  // the malloc family.
  std::free(name);
  compactDevice("SMALL");
  // The variable still holds the freed pointer here. The call must overwrite it without reading
  // it.
  ASSERT_TRUE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(std::u16string(name), u"SMALL");
  std::free(name);
  // A caller that does not want the name may pass null, and the call still succeeds.
  EXPECT_TRUE(AddPortUI(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(PortDialogs, MissingToolCancels) {
  // Starts non-null to show that a failed call sets the name to null and leaves no stale pointer
  // for the caller to free.
  PWSTR name = reinterpret_cast<PWSTR>(1);
  platform::set_last_error(0);
  EXPECT_FALSE(AddPortUI(nullptr, nullptr, nullptr, &name));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(platform::last_error(), ERROR_CANCELLED);
  EXPECT_FALSE(ConfigurePortUI(nullptr, nullptr, u"LUMO1"));
  EXPECT_EQ(platform::last_error(), ERROR_CANCELLED);
}

TEST_F(PortTest, XcvTable) {
  std::u16string port = u"LUMO1";
  struct Row {
    const char16_t* name;
    // The output size in bytes. 40 is the whole of `out`, while 8 holds just four UTF-16 units,
    // too few for the module name. Names are matched by exact case, so "monitorui" is refused like
    // an unknown name or null.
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
    // The input size counts bytes with the terminator: "LUMO1" gives 2 * (5 + 1) = 12.
    EXPECT_EQ(LumoPortMonitor::XcvDataPort(nullptr, row.name, reinterpret_cast<PBYTE>(port.data()),
                                           static_cast<DWORD>(2 * (port.size() + 1)), out, row.outSize, &needed),
              row.result);
    // The null test comes first because a string_view must not be built from null. The needed size
    // is checked for both MonitorUI rows, since the short-buffer answer has to tell the caller how
    // much to allocate.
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

// The steps build on each other: a failed install, an install that finds the name taken, a removal
// that works, and a removal that finds nothing. The box count carries on through all of them.
TEST_F(PortTest, InstallWhenPresentAndUninstallTenTries) {
  platform::RecordingNotifier boxes;
  platform::ScopedNotifier useBoxes(boxes);
  EXPECT_EQ(installMonitor(), -1);  // no module in System32 to load
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "spoolgate installation error");
  // The name taken (here by the test monitor's module): installed already, no box.
  ASSERT_TRUE(spooler_test::add_monitor(u"ORVANTA LUMO-Port", u"testmon.so"));
  EXPECT_EQ(installMonitor(), 0);
  EXPECT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(uninstallMonitor(), 0);

  platform::ManualClock clock;
  platform::ScopedClock useClock(clock);
  std::uint64_t before = clock.tick_ms();
  EXPECT_EQ(uninstallMonitor(), -1);  // gone now: ten tries, half a second apart
  // The manual clock moves on by the waits themselves, so 10 * 500 ms can be checked exactly and
  // costs no real time.
  EXPECT_EQ(clock.tick_ms() - before, 5000u);
  // One box from the failed install and one from this removal: the ten tries together report once.
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].caption, "spoolgate uninstallation error");
  EXPECT_EQ(boxes.boxes()[1].style, platform::MB_ICONERROR);
}

}  // namespace

/*
 * Registers the monitor with the spooler and removes it again, both under the same name and
 * environment. A failure that remains is shown in one message box.
 */
#include "port/monitor_install.h"

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/winspool.h"
#include "port/port_dialogs.h"

namespace {

const char16_t kMonitorName[] = u"ORVANTA LUMO-Port";
const char16_t kEnvironment[] = u"Windows NT x86";

// An error without a system text is shown by number: 5 gives "unknown error 5 (0x00000005)!".
void errorBox(const char* caption, DWORD error) {
  std::string text = platform::error_text(error);
  if (text.empty()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "unknown error %u (0x%08X)!", error, error);
    text = buffer;
  }
  platform::message_box(caption, text, platform::MB_ICONERROR);
}

}  // namespace

int installMonitor() {
  std::u16string name(kMonitorName), environment(kEnvironment), dll(kModuleFileName);
  MONITOR_INFO_2W info{name.data(), environment.data(), dll.data()};
  if (platform::AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 0;
  DWORD error = platform::last_error();
  // Counting this as success lets the installation be repeated.
  if (error == ERROR_PRINT_MONITOR_ALREADY_INSTALLED) return 0;
  errorBox("spoolgate installation error", error);
  return -1;
}

int uninstallMonitor() {
  DWORD error = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (platform::DeleteMonitorW(nullptr, kEnvironment, kMonitorName)) return 0;
    // Read before the sleep, which could change the last error.
    error = platform::last_error();
    platform::sleep_ms(500);
  }
  errorBox("spoolgate uninstallation error", error);
  return -1;
}

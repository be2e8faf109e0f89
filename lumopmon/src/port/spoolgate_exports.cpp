// The shared object's exports: what the spooler (InitializePrintMonitor2), the
// spooler's clients (InitializePrintMonitorUI) and the installer (Install,
// Uninstall) call. The spooler's client calls come from the loading process.
#include <dlfcn.h>

#include <cstdio>

#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/winspool.h"
#include "port/lumo_port_monitor.h"
#include "port/port_dialogs.h"
#include "log/monitor_logs.h"

namespace {

MONITOR2 monitor2{
    sizeof(MONITOR2),
    &LumoPortMonitor::EnumPorts,
    &LumoPortMonitor::OpenPort,
    nullptr,
    &LumoPortMonitor::StartDocPort,
    &LumoPortMonitor::WritePort,
    &LumoPortMonitor::ReadPort,
    &LumoPortMonitor::EndDocPort,
    &LumoPortMonitor::ClosePort,
    nullptr,
    &LumoPortMonitor::AddPortEx,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &LumoPortMonitor::XcvOpenPort,
    &LumoPortMonitor::XcvDataPort,
    &LumoPortMonitor::XcvClosePort,
    &LumoPortMonitor::Shutdown,
    nullptr,
    nullptr,
    nullptr,
};

MONITORUI monitorUI{sizeof(MONITORUI), &AddPortUI, &ConfigurePortUI, &DeletePortUI};

const char16_t kMonitorName[] = u"ORVANTA LUMO-Port";
const char16_t kEnvironment[] = u"Windows NT x86";

void errorBox(const char* caption, DWORD error) {
  std::string text = platform::error_text(error);
  if (text.empty()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "unknown error %u (0x%08X)!", error, error);
    text = buffer;
  }
  platform::message_box(caption, text, platform::MB_ICONERROR);
}

// Load and unload of the shared object take the place of process attach and detach.
__attribute__((constructor)) void attach() {
  platform::debug_output("DLL_PROCESS_ATTACH");
  initializeDll();
}

__attribute__((destructor)) void detach() {
  platform::debug_output("DLL_PROCESS_DETACH");
  cleanupDll();
  platform::debug_output("Cleanup OK, exiting...");
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) MONITOR2* InitializePrintMonitor2(MONITORINIT*, PHANDLE) {
  if (!moduleLog()) initializeDll();
  return &monitor2;
}

__attribute__((visibility("default"))) MONITORUI* InitializePrintMonitorUI() { return &monitorUI; }

__attribute__((visibility("default"))) int Install() {
  std::u16string dll(kModuleFileName);
  MONITOR_INFO_2W info{const_cast<LPWSTR>(kMonitorName), const_cast<LPWSTR>(kEnvironment), dll.data()};
  if (platform::AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 0;
  DWORD error = platform::last_error();
  if (error == ERROR_PRINT_MONITOR_ALREADY_INSTALLED) return 0;
  errorBox("spoolgate installation error", error);
  return -1;
}

__attribute__((visibility("default"))) int Uninstall() {
  DWORD error = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (platform::DeleteMonitorW(nullptr, kEnvironment, kMonitorName)) return 0;
    error = platform::last_error();
    platform::sleep_ms(500);
  }
  errorBox("spoolgate uninstallation error", error);
  return -1;
}

}  // extern "C"

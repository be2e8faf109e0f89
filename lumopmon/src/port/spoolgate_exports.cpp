// The shared object's exports: what the spooler (InitializePrintMonitor2), the
// spooler's clients (InitializePrintMonitorUI) and the installer (Install,
// Uninstall) call. The spooler's client calls come from the loading process.
#include <atomic>
#include <cstdlib>

#include "log/monitor_logs.h"
#include "platform/debug_output.h"
#include "port/lumo_port_monitor.h"
#include "port/monitor_install.h"
#include "port/port_dialogs.h"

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

// Set by an exit handler when the process ends. The exit handlers, the module's
// static destructors among them, run before the module's unload at the process
// end; its clean-up would then touch freed objects, so it is left to the process
// end, as a module does at process termination.
std::atomic<bool> processEnding{false};

// Load and unload of the shared object take the place of process attach and detach.
__attribute__((constructor)) void attach() {
  platform::debug_output("DLL_PROCESS_ATTACH");
  std::atexit([] { processEnding = true; });
  initializeDll();
}

// The spooler calls the export DllProcessDetach before it unloads the module;
// the destructor function covers a loader that does not. Only the first runs.
std::atomic<bool> detached{false};

void detachOnce() {
  if (detached.exchange(true)) return;
  platform::debug_output("DLL_PROCESS_DETACH");
  if (processEnding) return;
  cleanupDll();
  platform::debug_output("Cleanup OK, exiting...");
}

__attribute__((destructor)) void detach() { detachOnce(); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) MONITOR2* InitializePrintMonitor2(MONITORINIT*, PHANDLE) {
  if (!moduleLog()) initializeDll();
  detached = false;
  return &monitor2;
}

__attribute__((visibility("default"))) MONITORUI* InitializePrintMonitorUI() { return &monitorUI; }

__attribute__((visibility("default"))) int Install() { return installMonitor(); }

__attribute__((visibility("default"))) int Uninstall() { return uninstallMonitor(); }

__attribute__((visibility("default"))) void DllProcessDetach() { detachOnce(); }

}  // extern "C"

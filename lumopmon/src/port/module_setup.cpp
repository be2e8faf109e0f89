// The module's set-up at load and its tear-down at unload.
#include <atomic>

#include "log/monitor_logs.h"
#include "log/version_values.h"
#include "platform/sysinfo.h"
#include "platform/debug_output.h"
#include "port/lumo_port_monitor.h"
#include "settings/monitor_paths.h"
#include "tavo_tel_mgr.h"
#include "texts/language_texts.h"

namespace {
std::atomic<bool> poolHeld{false};
}  // namespace

bool initializeDll() {
  platform::debug_output("initializeDll()");
  getSettingsFilePath();
  std::string logPath = logFilePath("spoolgate");
  writeVersionValues(logPath);
  LogThread* log = startModuleLog();
  if (log) {
    log->printMessage("module_setup", LOG_INFO, "%s %s, build from %s, %s", "libspoolgate.so",
                      versionText(platform::module_version("spoolgate").value_or(platform::ModuleVersion{})).c_str(), __DATE__, __TIME__);
    log->printMessage("module_setup", LOG_INFO, "language file is: %s", getLanguageFilePath().c_str());
  }
  // The telegram pool lives from the load to the unload; each connection holds it
  // as well while it lives. A second set-up (a module log that could not start
  // is tried again) holds it once.
  if (!poolHeld.exchange(true)) TavoTelMgrInit();
  return true;
}

// Every port's worker and log are stopped before the port is freed.
bool cleanupDll() {
  platform::debug_output("cleanupDll");
  LumoPortMonitor::DeleteAllMonitors();
  if (LogThread* log = moduleLog()) {
    log->printMessage("module_setup", LOG_DEBUG, "cleanupDll()");
    platform::debug_output("Stopping log thread");
    stopModuleLog();
    platform::debug_output("deleting log thread");
  }
  if (poolHeld.exchange(false)) TavoTelMgrExit();
  return true;
}

/*
 * Builds log paths and creates the writers: one module log kept in a slot behind a mutex, and port
 * logs handed to the caller, who owns them. Both kinds get their level from the settings before
 * the writer starts.
 */
#include "log/monitor_logs.h"

#include <mutex>

#include "platform/files.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"

namespace {

struct ModuleLogSlot {
  std::mutex mutex;
  std::unique_ptr<LogThread> log;
};

ModuleLogSlot& slot() {
  static ModuleLogSlot s;
  return s;
}

}  // namespace

std::string logFilePath(std::string_view name) {
  std::string folder = GetLogFolder();
  if (folder.empty()) return {};
  std::string file = std::string(name) + ".log";
  if (name.empty() || !platform::append_component(folder, file)) return {};
  return folder;
}

// The pointer is borrowed: it is valid until stopModuleLog destroys the log, as the lock covers
// only the read.
LogThread* moduleLog() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  return s.log.get();
}

LogThread* startModuleLog() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.log) return s.log.get();
  std::string path = logFilePath("spoolgate");
  if (path.empty()) return nullptr;
  auto log = std::make_unique<LogThread>(path);
  log->setLevel(getGeneralSetting(setting::kDllLogLevel));
  log->start();
  s.log = std::move(log);
  return s.log.get();
}

void stopModuleLog() {
  // The log leaves the slot under the lock but is stopped outside it, so moduleLog answers null at
  // once and does not wait for the join.
  std::unique_ptr<LogThread> log;
  {
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    log = std::move(s.log);
  }
  if (log) log->stop();
}

std::unique_ptr<LogThread> makePortLog(std::string_view portName) {
  std::string path = logFilePath(portName);
  if (path.empty()) return nullptr;
  auto log = std::make_unique<LogThread>(path);
  log->setLevel(getGeneralSetting(setting::kPortLogLevel));
  log->start();
  return log;
}

// One port monitor loaded into the daemon: the shared object (dlopen), its
// MONITOR2 table from InitializePrintMonitor2, and the monitor handle it answered.
// The entries are called through this class so that a missing entry (null, or
// beyond the size the monitor reported) answers ERROR_NOT_SUPPORTED instead of
// jumping to nowhere.
//
// Threads: the entries are called without any spooler lock held; a monitor may
// call the client calls back from inside them. Shutdown runs once, from the
// destructor, then the module's optional detach export (kModuleDetach, the
// stand-in for a DLL's process detach), then the module is unloaded.
#pragma once
#include <memory>
#include <string>

#include "platform/winspool_types.h"

namespace platform::spooler {

// The export a monitor may offer to release what it holds before it is
// unloaded: `extern "C" void DllProcessDetach()`.
inline constexpr const char* kModuleDetach = "DllProcessDetach";

class MonitorModule {
 public:
  // Loads `native_path` and initialises it with `init`. On failure answers null and
  // sets *error: ERROR_MOD_NOT_FOUND (no such file), ERROR_BAD_FORMAT (not a
  // shared object), ERROR_PROC_NOT_FOUND (no InitializePrintMonitor2),
  // ERROR_INVALID_FUNCTION (it answered no table); *detail says why in words.
  static std::unique_ptr<MonitorModule> load(const std::string& native_path, MONITORINIT* init, DWORD* error,
                                             std::string* detail);
  ~MonitorModule();
  MonitorModule(const MonitorModule&) = delete;
  MonitorModule& operator=(const MonitorModule&) = delete;

  // The entry `member` when the monitor offers it, else null.
  template <typename F>
  F entry(F MONITOR2::*member) const {
    static const MONITOR2 probe{};
    const auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                                 reinterpret_cast<const char*>(&probe));
    return offset < filled_ ? table_->*member : nullptr;
  }
  HANDLE handle() const { return handle_; }

 private:
  MonitorModule() = default;
  void* dl_ = nullptr;
  MONITOR2* table_ = nullptr;
  HANDLE handle_ = nullptr;
  std::size_t filled_ = 0;  // bytes of the native table the monitor filled
};

}  // namespace platform::spooler

// Loading a port monitor (see monitor_module.h).
#include "monitor_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors.h"

namespace platform::spooler {

namespace {

// The bytes of the native table a monitor filled, from the size it reported: the
// native size, or a 32-bit table's size counted in entries (4 bytes each).
std::size_t filled_bytes(DWORD cb) {
  constexpr std::size_t kFirst = offsetof(MONITOR2, pfnEnumPorts);
  if (cb >= sizeof(MONITOR2)) return sizeof(MONITOR2);
  if (cb <= 88 && cb >= 4) return kFirst + (cb - 4) / 4 * sizeof(void*);
  if (cb > kFirst) return cb;
  return 0;
}

bool is_elf(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
}

}  // namespace

std::unique_ptr<MonitorModule> MonitorModule::load(const std::string& native_path, MONITORINIT* init, DWORD* error,
                                                   std::string* detail) {
  struct stat entry {};
  if (::lstat(native_path.c_str(), &entry) != 0) {
    *error = ERROR_MOD_NOT_FOUND;
    *detail = "the monitor module " + native_path + " does not exist";
    return nullptr;
  }
  // Only the system folder's own file: a link there may lead anywhere.
  if (!S_ISREG(entry.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    *detail = "the monitor module " + native_path + " is not a regular file (a link or other entry)";
    return nullptr;
  }
  if (!is_elf(native_path)) {
    *error = ERROR_BAD_FORMAT;
    *detail = "the monitor module " + native_path + " is not a shared object";
    return nullptr;
  }
  void* dl = ::dlopen(native_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    *error = ERROR_BAD_FORMAT;
    const char* why = ::dlerror();
    *detail = "the monitor module " + native_path + " cannot be loaded: " + (why ? why : "unknown reason");
    return nullptr;
  }
  auto fn = reinterpret_cast<InitializePrintMonitor2Fn>(::dlsym(dl, kInitializePrintMonitor2));
  if (!fn) {
    ::dlclose(dl);
    *error = ERROR_PROC_NOT_FOUND;
    *detail = "the monitor module " + native_path + " has no " + kInitializePrintMonitor2;
    return nullptr;
  }
  std::unique_ptr<MonitorModule> module(new MonitorModule);
  module->dl_ = dl;
  module->table_ = fn(init, &module->handle_);
  if (!module->table_) {
    *error = ERROR_INVALID_FUNCTION;
    *detail = std::string("the monitor module ") + native_path + " answered no table from " + kInitializePrintMonitor2;
    module->table_ = nullptr;
    return nullptr;  // the destructor unloads it
  }
  module->filled_ = filled_bytes(module->table_->cbSize);
  return module;
}

MonitorModule::~MonitorModule() {
  if (auto shutdown = table_ ? entry(&MONITOR2::pfnShutdown) : nullptr) shutdown(handle_);
  if (dl_) {
    // dlclose does not unload a module that holds unique symbols (most C++
    // modules), so its destructor functions would run only at the process's
    // exit, after the exit handlers destroyed what they use. The module's own
    // detach runs here instead, while the daemon is whole.
    using DetachFn = void (*)();
    if (auto detach = reinterpret_cast<DetachFn>(::dlsym(dl_, kModuleDetach))) detach();
    ::dlclose(dl_);
  }
}

}  // namespace platform::spooler

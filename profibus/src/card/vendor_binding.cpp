// Binding the vendor library by path (see vendor_binding.h).
#include "card/vendor_binding.h"

#include <dlfcn.h>

#include <mutex>

namespace profibus {

namespace {
// Loads the vendor library, runs its set-up call and publishes its entry points in one table,
// which callers read through Vendor(). That read takes no lock, so binding has to finish before
// card access starts.
VendorApi g_api;
std::mutex g_bind_mutex;

template <typename F>
bool lookup(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}
}  // namespace

int DprLoadLibrary(const std::string& absolute_path) {
  if (absolute_path.empty() || absolute_path[0] != '/') return 1;
  std::lock_guard lock(g_bind_mutex);
  void* lib = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 1;
  VendorApi api;
  if (!lookup(lib, "MYNTMemKonstruktor", api.konstruktor) ||
      !lookup(lib, "MYNTMemDeKonstruktor", api.dekonstruktor))
    return 1;
  // Runs before the remaining look-ups, so set-up has happened even when a later name is missing.
  api.konstruktor();
  bool all = lookup(lib, "MYNTMemInit", api.init) && lookup(lib, "MYNTMemPut", api.put) &&
             lookup(lib, "MYNTMemGet", api.get) && lookup(lib, "MYNTMemExit", api.exit) &&
             lookup(lib, "MYNTMemReadRepeated", api.read_repeated) &&
             lookup(lib, "MYNTMemRead", api.read) &&
             lookup(lib, "MYNTMemGetPhysAdr", api.get_phys_adr) &&
             lookup(lib, "MYGetErrorMessage", api.get_error_message);
  if (!all) return 1;
  // Published as a whole: a failed load leaves the former table in place.
  g_api = api;
  return 0;
}

const VendorApi& Vendor() { return g_api; }
void SetVendorApi(const VendorApi& api) { g_api = api; }

}  // namespace profibus

// Loading in-process servers with dlopen, and the process's cache of the modules
// CoCreateInstance loaded from InprocServer32.
#include "platform/inproc_server.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "runtime.h"

namespace platform {

InprocServer::~InprocServer() {
  if (module_) ::dlclose(module_);
}

bool InprocServer::load(const std::string& path) {
  if (module_) return true;
  std::string native = to_native_path(path);
  // The module's own copy of the object layer keeps process-long state (its worker
  // threads, its tables), so letting the module go never unmaps its code: a thread
  // it started may still run there, and its tables stay reachable.
  void* m = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!m) {
    set_last_error(ERROR_MOD_NOT_FOUND);
    return false;
  }
  auto get = reinterpret_cast<DllGetClassObjectFunction>(::dlsym(m, "DllGetClassObject"));
  if (!get) {
    ::dlclose(m);
    set_last_error(ERROR_PROC_NOT_FOUND);
    return false;
  }
  module_ = m;
  get_class_object_ = get;
  can_unload_now_ = reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(m, "DllCanUnloadNow"));
  return true;
}

HRESULT InprocServer::get_class_object(REFCLSID clsid, REFIID riid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!get_class_object_) return E_UNEXPECTED;
  return get_class_object_(clsid, riid, object);
}

HRESULT InprocServer::can_unload_now() const { return can_unload_now_ ? can_unload_now_() : S_FALSE; }

bool InprocServer::unload_if_unused() {
  if (!module_ || can_unload_now() != S_OK) return false;
  ::dlclose(module_);
  module_ = nullptr;
  get_class_object_ = nullptr;
  can_unload_now_ = nullptr;
  return true;
}

namespace com {
namespace {

struct ModuleCache {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<InprocServer>> modules;
};

ModuleCache& modules() {
  static ModuleCache* c = new ModuleCache;  // lives as long as the process
  return *c;
}

}  // namespace

HRESULT inproc_class_object(REFCLSID clsid, REFIID riid, void** object) {
  auto path = reg_get_string(HKEY_CLASSES_ROOT, "CLSID\\" + string_from_guid(clsid) + "\\InprocServer32", "");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  std::string native = to_native_path(expand_environment(*path));
  ModuleCache& c = modules();
  std::lock_guard lock(c.mutex);
  auto& slot = c.modules[native];
  if (!slot) slot = std::make_unique<InprocServer>();
  if (!slot->load(native)) return last_error() == ERROR_PROC_NOT_FOUND ? CO_E_ERRORINDLL : CO_E_DLLNOTFOUND;
  return slot->get_class_object(clsid, riid, object);
}

}  // namespace com

void CoFreeUnusedLibraries() {
  com::ModuleCache& c = com::modules();
  std::lock_guard lock(c.mutex);
  for (auto it = c.modules.begin(); it != c.modules.end();) {
    if (it->second->unload_if_unused()) {
      it = c.modules.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace platform

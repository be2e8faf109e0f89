// In-process servers: a shared object that exports
//   extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
//   extern "C" HRESULT DllCanUnloadNow();
// A host loads it with dlopen, asks it for class objects, and may unload it once
// DllCanUnloadNow answers S_OK. (CoCreateInstance does the same for classes
// registered under InprocServer32; see platform/com_runtime.h.)
#pragma once
#include <string>

#include "platform/unknown.h"

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

namespace platform {

class InprocServer {
 public:
  InprocServer() = default;
  InprocServer(const InprocServer&) = delete;
  InprocServer& operator=(const InprocServer&) = delete;
  // Unloads the module without asking (the owner has released every object).
  ~InprocServer();

  // Loads the shared object at `path` (a native or Windows path). False with the
  // last error ERROR_MOD_NOT_FOUND when it cannot be loaded, ERROR_PROC_NOT_FOUND
  // when it lacks DllGetClassObject.
  bool load(const std::string& path);
  bool loaded() const { return module_ != nullptr; }
  HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** object) const;
  // S_OK when the module may be unloaded; S_FALSE when it has no DllCanUnloadNow.
  HRESULT can_unload_now() const;
  // Unloads the module when can_unload_now() answers S_OK; true when unloaded.
  bool unload_if_unused();

 private:
  void* module_ = nullptr;
  DllGetClassObjectFunction get_class_object_ = nullptr;
  DllCanUnloadNowFunction can_unload_now_ = nullptr;
};

}  // namespace platform

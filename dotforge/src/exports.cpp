// The two entry points of libdotforge.so; the version script exports nothing else.
#include "oem_class_factory.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return dotforge::get_class_object(clsid, riid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return dotforge::can_unload_now(); }

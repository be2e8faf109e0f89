// An in-process server for the tests: serves CLSID_TestObject through
// DllGetClassObject and answers DllCanUnloadNow from its lock count.
#include "platform/com_object.h"
#include "test_object.h"

namespace {
platform::ComModule g_module;
}

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
  platform::ComPtr<IClassFactory> f(new platform::ClassFactory<TestObject>(&g_module));
  return f->QueryInterface(riid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return g_module.GetLockCount() == 0 ? S_OK : S_FALSE; }

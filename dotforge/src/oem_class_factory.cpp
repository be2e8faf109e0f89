/*
 * Creates the plug-in's COM objects and tells when the module may be unloaded. A caller gets a
 * COemCF from get_class_object and then a COemUni2 from its CreateInstance; can_unload_now reads
 * the counters that plug-in objects and LockServer change.
 */
#include "oem_class_factory.h"

#include <new>

#include "oem_ids.h"
#include "oem_module.h"
#include "oem_uni2.h"

namespace dotforge {

HRESULT COemCF::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* plugin = new (std::nothrow) COemUni2;
  if (!plugin) return E_OUTOFMEMORY;
  // This temporary reference spans the QueryInterface: after a success the caller's reference
  // remains, after a failure the Release destroys the object.
  plugin->AddRef();
  HRESULT hr = plugin->QueryInterface(riid, object);
  plugin->Release();
  return hr;
}

HRESULT COemCF::LockServer(BOOL lock) {
  if (lock) {
    OemModule::instance().lock();
  } else {
    OemModule::instance().unlock();
  }
  return S_OK;
}

HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) COemCF;
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

HRESULT can_unload_now() { return OemModule::instance().unused() ? S_OK : S_FALSE; }

}  // namespace dotforge

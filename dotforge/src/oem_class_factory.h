// COemCF: the class factory of the raster plug-in. Each CreateInstance makes one new
// COemUni2; LockServer keeps the module loaded while the driver holds a lock.
#pragma once
#include "platform/com_object.h"

namespace dotforge {

class COemCF final : public platform::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
  HRESULT LockServer(BOOL lock) override;
};

// The body of the module's DllGetClassObject and DllCanUnloadNow.
HRESULT get_class_object(REFCLSID clsid, REFIID riid, void** object);
HRESULT can_unload_now();

}  // namespace dotforge

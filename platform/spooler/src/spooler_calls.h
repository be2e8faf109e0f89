// The object-layer interface through which other processes reach the daemon: one
// method that carries a request of spool_wire.h and answers its reply, so the
// daemon serves in-process and remote callers with one dispatcher. Each created
// object is one client handle on the daemon's side (its Session); releasing it,
// or the client's end, closes the handle.
#pragma once
#include "platform/com_interface.h"
#include "platform/com_object.h"

struct ISpoolerCalls : IUnknown {
  static constexpr IID iid = make_guid(0x5b0e2a41, 0x7c3d, 0x4f1a, 0x9e, 0x52, 0x3a, 0x61, 0x0c, 0x8d, 0x14, 0x01);
  virtual HRESULT Call(BSTR request, BSTR* reply) = 0;
};

inline constexpr CLSID CLSID_SpoolerCalls =
    make_guid(0x5b0e2a41, 0x7c3d, 0x4f1a, 0x9e, 0x52, 0x3a, 0x61, 0x0c, 0x8d, 0x14, 0x02);
inline constexpr GUID APPID_Spooler =
    make_guid(0x5b0e2a41, 0x7c3d, 0x4f1a, 0x9e, 0x52, 0x3a, 0x61, 0x0c, 0x8d, 0x14, 0x03);

template <>
struct platform::com::Interface<ISpoolerCalls> : platform::com::Describe<ISpoolerCalls, &ISpoolerCalls::Call> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Call(BSTR request, BSTR* reply) override { return call<&ISpoolerCalls::Call>(request, reply); }
  };
};
PLATFORM_COM_REGISTER(ISpoolerCalls)

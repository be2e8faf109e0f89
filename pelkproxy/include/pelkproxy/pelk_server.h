// Reaching the maker's separate communication server: creating its objects, the
// test that tells a COM status code from the server's own error numbers, the
// message text of a status code, and an owner for the BSTRs the server hands out.
#pragma once
#include <cstdint>
#include <string>

#include "outside_server/pelk_communication.h"
#include "outside_server/pelk_device_config.h"
#include "outside_server/pelk_device_info.h"
#include "pelkproxy/pelk_codes.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/hresult.h"

namespace nsKelvPelkProxy {

// Creates an object of `clsid` for every class context: for IUnknown, run, then
// asked for I. A failure leaves `out` null and answers the status code
// (REGDB_E_CLASSNOTREG when no server is registered, E_NOINTERFACE, ...).
HRESULT PelkCreateUnknown(REFCLSID clsid, REFIID iid, void** out);
template <class I>
HRESULT PelkCreate(REFCLSID clsid, platform::ComPtr<I>* out) {
  platform::com::info_of<I>();
  *out = platform::ComPtr<I>();
  return PelkCreateUnknown(clsid, iid_of<I>(), out->put_void());
}

// A COM status code: bits 20 to 31 read 0x800.
inline bool IsComStatus(std::int32_t code) {
  return (static_cast<std::uint32_t>(code) & 0xFFF00000u) == 0x80000000u;
}

// The system's message text of a status code.
std::u16string ComErrorText(std::int32_t code);

// A server call failed as a call, not with a result: the object layer's status.
struct ComFailure {
  HRESULT hr;
};
// Turns a failed call's status into ComFailure; a success passes.
inline void CheckCall(HRESULT hr) {
  if (FAILED(hr)) throw ComFailure{hr};
}

// Owns a BSTR the server handed out; frees it on every path.
class OutBstr {
 public:
  OutBstr() = default;
  OutBstr(const OutBstr&) = delete;
  OutBstr& operator=(const OutBstr&) = delete;
  ~OutBstr() { platform::SysFreeString(b_); }
  BSTR* put() {
    platform::SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  BSTR get() const { return b_; }
  // Hands the BSTR to the caller.
  BSTR release() {
    BSTR b = b_;
    b_ = nullptr;
    return b;
  }

 private:
  BSTR b_ = nullptr;
};

// A new[] copy of a BSTR's characters (null for null); the caller deletes it.
TCHAR* CopyBstr(BSTR b);
// A new[] copy of a text (null for null).
TCHAR* CopyText(const TCHAR* text);
// A text for log lines: "" for null.
inline const TCHAR* Shown(const TCHAR* text) { return text ? text : u""; }
// The low 32 bits of an address, for the ">0x%.08X<" log fields.
inline std::uint32_t Address(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace nsKelvPelkProxy

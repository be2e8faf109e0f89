// Creating the server's objects and the helpers around its texts.
#include "pelkproxy/pelk_server.h"

#include <cstring>

#include "platform/text.h"

namespace nsKelvPelkProxy {

HRESULT PelkCreateUnknown(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  platform::ComPtr<IUnknown> unknown;
  // The object is made as plain IUnknown so that OleRun() can bring it to the running state before
  // the wanted interface is asked for.
  HRESULT hr = platform::CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, unknown.put_void());
  if (FAILED(hr)) return hr;
  hr = platform::OleRun(unknown.get());
  if (FAILED(hr)) return hr;
  return unknown->QueryInterface(iid, out);
}

std::u16string ComErrorText(std::int32_t code) { return platform::utf8_to_utf16(platform::hresult_text(code)); }

TCHAR* CopyBstr(BSTR b) {
  if (!b) return nullptr;
  // The stored length is used, so zeros inside the text are copied too; 3 characters need 4
  // TCHARs.
  const UINT n = platform::SysStringLen(b);
  auto* out = new TCHAR[n + 1];
  std::memcpy(out, b, n * sizeof(TCHAR));
  out[n] = 0;
  return out;
}

// Stops at the first zero; the caller releases the copy with delete[].
TCHAR* CopyText(const TCHAR* text) {
  if (!text) return nullptr;
  const std::u16string s(text);
  auto* out = new TCHAR[s.size() + 1];
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(TCHAR));
  return out;
}

}  // namespace nsKelvPelkProxy

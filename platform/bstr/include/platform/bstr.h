// Byte-counted strings (BSTR): UTF-16 text or raw bytes with their length kept
// before the first character, so embedded NULs are allowed. A BSTR points at the
// first character; a 32-bit byte length sits in front of it and two zero bytes
// follow the data, so a text BSTR can also be read as a NUL-terminated string.
// A null BSTR counts as an empty string.
//
// Ownership follows the usual rule: the side that allocates hands the string on,
// and whoever receives an [out] string frees it with SysFreeString. Strings passed
// [in] stay the caller's.
#pragma once
#include <string>
#include <string_view>
#include <utility>

#include "platform/wintypes.h"

using BSTR = char16_t*;
using OLECHAR = char16_t;
using LPCOLESTR = const char16_t*;

namespace platform {

// A copy of the NUL-terminated `text` (null for a null `text`).
BSTR SysAllocString(const char16_t* text);
// `length` characters from `text`; with a null `text` the characters are zero.
BSTR SysAllocStringLen(const char16_t* text, UINT length);
// `length` bytes from `bytes` (any bytes, NULs included); zero bytes for a null `bytes`.
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
void SysFreeString(BSTR s);
// Length in characters (byte length / 2) and in bytes; 0 for null.
UINT SysStringLen(BSTR s);
UINT SysStringByteLen(BSTR s);

// Owns one BSTR; frees it on destruction.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text) : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr& o) : s_(o.s_ ? SysAllocStringByteLen(reinterpret_cast<const char*>(o.s_), SysStringByteLen(o.s_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : s_(o.detach()) {}
  // By reference, never by value: clang 14 does not destroy a by-value argument
  // made from `{}` inside a template, so `text = {}` there would leak the string.
  Bstr& operator=(const Bstr& o) {
    Bstr copy(o);
    std::swap(s_, copy.s_);
    return *this;
  }
  Bstr& operator=(Bstr&& o) noexcept {
    Bstr taken(std::move(o));
    std::swap(s_, taken.s_);
    return *this;
  }
  ~Bstr() { SysFreeString(s_); }

  static Bstr adopt(BSTR s) {
    Bstr b;
    b.s_ = s;
    return b;
  }
  static Bstr from_bytes(std::string_view bytes) {
    return adopt(SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size())));
  }
  BSTR get() const { return s_; }
  BSTR detach() { return std::exchange(s_, nullptr); }
  // Frees the held string and answers the address that receives a new one.
  BSTR* put() {
    SysFreeString(std::exchange(s_, nullptr));
    return &s_;
  }
  // The text (byte length / 2 characters) and the raw bytes.
  std::u16string_view text() const { return s_ ? std::u16string_view(s_, SysStringLen(s_)) : std::u16string_view(); }
  std::string_view bytes() const {
    return s_ ? std::string_view(reinterpret_cast<const char*>(s_), SysStringByteLen(s_)) : std::string_view();
  }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform

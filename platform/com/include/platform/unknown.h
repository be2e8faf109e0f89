// The object model: GUIDs as class and interface identities, IUnknown with its
// reference count and QueryInterface, the class factory, and ComPtr, the smart
// pointer that owns one reference.
//
// An interface is a struct deriving from IUnknown (or from another interface) with
// pure virtual methods returning HRESULT, and a static member `iid`:
//
//   struct IThing : IUnknown {
//     static constexpr IID iid = make_guid(0x12345678, 0x1234, 0x1234, 0x12, 0x34, ...);
//     virtual HRESULT Do(LONG value, LONG* result) = 0;
//   };
//
// iid_of<IThing>() answers its identity. To cross a process boundary an interface is
// also described once (platform/com_interface.h).
#pragma once
#include <atomic>
#include <cstddef>
#include <utility>

#include "platform/hresult.h"
#include "platform/sysinfo.h"
#include "platform/wintypes.h"

using GUID = platform::Guid;
using IID = platform::Guid;
using CLSID = platform::Guid;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID make_guid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3, std::uint8_t b0,
                         std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                         std::uint8_t b5, std::uint8_t b6, std::uint8_t b7) {
  GUID g;
  g.data1 = d1;
  g.data2 = d2;
  g.data3 = d3;
  g.data4 = {b0, b1, b2, b3, b4, b5, b6, b7};
  return g;
}

inline constexpr GUID GUID_NULL{};
inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }

struct IUnknown {
  static constexpr IID iid = make_guid(0x00000000, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects end through Release()
};

struct IClassFactory : IUnknown {
  static constexpr IID iid = make_guid(0x00000001, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// The dispatch base of dual interfaces. Clients of this system call the methods
// of such interfaces through their slots; late binding by name is not offered, so
// the dispatch methods answer E_NOTIMPL unless an object overrides them.
struct IDispatch : IUnknown {
  static constexpr IID iid = make_guid(0x00020400, 0x0000, 0x0000, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
  virtual HRESULT GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
  }

 protected:
  ~IDispatch() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
inline constexpr IID IID_IClassFactory = IClassFactory::iid;
inline constexpr IID IID_IDispatch = IDispatch::iid;

template <class I>
constexpr const IID& iid_of() {
  return I::iid;
}

namespace platform {

// Owns one reference to an interface. Copy adds a reference, destruction releases.
template <class I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference (AddRef) to `p`.
  explicit ComPtr(I* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  // Assignment takes its source by reference, never by value: clang 14 does not
  // destroy a by-value argument made from `{}` inside a template, so `ptr = {}`
  // there would drop the old reference without releasing it.
  ComPtr& operator=(const ComPtr& o) {
    ComPtr copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr taken(std::move(o));
    std::swap(p_, taken.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Adopts a reference the caller already owns (no AddRef).
  static ComPtr adopt(I* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  void reset() {
    if (I* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up ownership without releasing.
  I* detach() { return std::exchange(p_, nullptr); }
  // The address to receive an owned reference; releases the current one first.
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // QueryInterface for another interface.
  template <class J>
  HRESULT As(ComPtr<J>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(iid_of<J>(), out->put_void());
  }

 private:
  I* p_ = nullptr;
};

}  // namespace platform

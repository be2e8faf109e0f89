// Calls across processes: every interface that crosses a process boundary is
// described once, and both its client proxy and its server stub come from that
// description. The description lists the interface's methods in slot order:
//
//   template <>
//   struct platform::com::Interface<IThing>
//       : platform::com::Describe<IThing, &IThing::Add, &IThing::Echo> {
//     struct Proxy : ProxyBase {
//       using ProxyBase::ProxyBase;
//       HRESULT Add(LONG a, LONG b, LONG* sum) override { return call<&IThing::Add>(a, b, sum); }
//       HRESULT Echo(BSTR in, BSTR* out) override { return call<&IThing::Echo>(in, out); }
//     };
//   };
//   PLATFORM_COM_REGISTER(IThing);
//
// The proxy's methods only name their slot; the compiler checks each one against
// the method it forwards, and the encoding of every argument follows from its type:
//
//   value types (DWORD, LONG, GUID, records of plain bytes)   in
//   const T& of a value type (REFIID)                          in
//   T* of a value type                                         in and out (a null pointer crosses as null)
//   const T* of a value type                                   in
//   BSTR                                                       in, byte length kept (embedded NULs cross)
//   BSTR*                                                      out; the server's string is freed by the stub,
//                                                              the client receives a new one and frees it
//   const char16_t* (LPCOLESTR)                                in, NUL-terminated UTF-16
//   I* of an interface                                         in: the callee gets a proxy of the caller's
//                                                              object (a callback interface)
//   I** of an interface                                        out: the caller gets a proxy
//
// Every method returns HRESULT; that value reaches the caller unchanged (also
// positive codes). Out values are sent back whatever the HRESULT.
// A failed transport answers RPC_E_DISCONNECTED (the peer is gone) or
// RPC_E_INVALID_DATAPACKET (a malformed message), and leaves the out values alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/bstr.h"
#include "platform/com_wire.h"
#include "platform/unknown.h"

namespace platform::com {

class Connection;
struct InterfaceInfo;

// ---------------------------------------------------------------------------------
// Proxies

// What every proxy shares: the connection, the object's id at the peer, a local
// reference count and the count of references the peer handed over.
class ProxyCore {
 public:
  ProxyCore(std::shared_ptr<Connection> conn, std::uint32_t id, const InterfaceInfo& info);
  virtual ~ProxyCore();
  ProxyCore(const ProxyCore&) = delete;
  ProxyCore& operator=(const ProxyCore&) = delete;

  // The proxy as its interface and as IUnknown.
  virtual void* interface_pointer() = 0;
  virtual IUnknown* unknown() = 0;

  ULONG add_ref() { return static_cast<ULONG>(++refs_); }
  ULONG release();
  // Adds a reference only while the proxy is alive (count above 0).
  bool add_ref_if_alive();
  void add_marshal_ref() { ++marshal_refs_; }
  HRESULT query_interface(REFIID riid, void** object);

  // Sends the call and waits for the answer; on S_OK `reply` holds the method's
  // HRESULT and out values.
  HRESULT invoke(std::uint16_t slot, const Writer& args, std::string& reply);

  Connection& connection() { return *conn_; }
  std::uint32_t id() const { return id_; }
  const InterfaceInfo& info() const { return info_; }

 private:
  std::shared_ptr<Connection> conn_;
  std::uint32_t id_;
  const InterfaceInfo& info_;
  std::atomic<LONG> refs_{0};
  std::atomic<std::uint32_t> marshal_refs_{1};
};

// Writes a reference to the local object `object` (an interface described by `info`)
// so that the peer gets a proxy; a null object crosses as null.
void write_object(Writer& w, Connection& conn, IUnknown* object, const InterfaceInfo& info);
// Reads an object reference and stores in *object a proxy (or the local object it
// refers back to) for `info`'s interface, with one reference owned by the caller.
bool read_object(Reader& r, Connection& conn, const InterfaceInfo& info, void** object);

// ---------------------------------------------------------------------------------
// The argument codecs

template <class T>
concept PlainValue = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T> &&
                     !std::is_reference_v<T> && !std::is_polymorphic_v<T>;
template <class T>
concept ComInterface = std::is_base_of_v<IUnknown, T>;

template <class I>
const InterfaceInfo& info_of();

// Arg<P>: the proxy side encodes the in part and decodes the out part of a
// parameter of type P; Arg<P>::Holder keeps the stub's copy during the call.
template <class P>
struct Arg;

template <PlainValue T>
struct Arg<T> {
  static void put_in(Writer& w, Connection&, T v) { w.value(v); }
  static bool get_out(Reader&, Connection&, T) { return true; }
  static void discard(T) {}
  struct Holder {
    T v{};
    bool get_in(Reader& r, Connection&) {
      r.bytes(&v, sizeof v);
      return r.ok();
    }
    T arg() { return v; }
    void put_out(Writer&, Connection&) {}
  };
};

template <PlainValue T>
struct Arg<const T&> {
  static void put_in(Writer& w, Connection&, const T& v) { w.value(v); }
  static bool get_out(Reader&, Connection&, const T&) { return true; }
  static void discard(const T&) {}
  using Holder = typename Arg<T>::Holder;
};

// The stub's copy of a plain value behind a pointer: a flag, then the value when
// the caller passed one.
template <PlainValue T>
struct OptionalValueHolder {
  bool present = false;
  T v{};
  bool get_in(Reader& r, Connection&) {
    present = r.u8() != 0;
    if (present) r.bytes(&v, sizeof v);
    return r.ok();
  }
};

template <PlainValue T>
struct Arg<const T*> {
  static void put_in(Writer& w, Connection&, const T* v) {
    w.u8(v ? 1 : 0);
    if (v) w.value(*v);
  }
  static bool get_out(Reader&, Connection&, const T*) { return true; }
  static void discard(const T*) {}
  struct Holder : OptionalValueHolder<T> {
    const T* arg() { return this->present ? &this->v : nullptr; }
    void put_out(Writer&, Connection&) {}
  };
};

template <PlainValue T>
  requires(!std::is_const_v<T>)
struct Arg<T*> {
  static void put_in(Writer& w, Connection& c, T* v) { Arg<const T*>::put_in(w, c, v); }
  static bool get_out(Reader& r, Connection&, T* v) {
    bool present = r.u8() != 0;
    if (present != (v != nullptr)) r.fail();
    if (r.ok() && v) {
      T tmp{};
      r.bytes(&tmp, sizeof tmp);
      if (r.ok()) *v = tmp;
    }
    return r.ok();
  }
  static void discard(T*) {}
  struct Holder : OptionalValueHolder<T> {
    T* arg() { return this->present ? &this->v : nullptr; }
    void put_out(Writer& w, Connection&) {
      w.u8(this->present ? 1 : 0);
      if (this->present) w.value(this->v);
    }
  };
};

// BSTR in: the byte length crosses, so byte strings with NULs arrive unchanged.
template <>
struct Arg<BSTR> {
  static void put_in(Writer& w, Connection&, BSTR v) {
    w.u8(v ? 1 : 0);
    if (v) w.blob(std::string_view(reinterpret_cast<const char*>(v), SysStringByteLen(v)));
  }
  static bool get_out(Reader&, Connection&, BSTR) { return true; }
  static void discard(BSTR) {}
  struct Holder {
    Bstr s;
    bool get_in(Reader& r, Connection&) {
      bool present = r.u8() != 0;
      if (present) {
        std::string_view b = r.blob();
        if (r.ok()) {
          s = Bstr::from_bytes(b);
          if (!s.get()) r.fail();  // no memory for it
        }
      }
      return r.ok();
    }
    BSTR arg() { return s.get(); }
    void put_out(Writer&, Connection&) {}
  };
};

// A NUL-terminated UTF-16 string in.
template <>
struct Arg<const char16_t*> {
  static void put_in(Writer& w, Connection&, const char16_t* v) {
    w.u8(v ? 1 : 0);
    if (v) {
      std::u16string_view t(v);
      w.blob(std::string_view(reinterpret_cast<const char*>(t.data()), t.size() * 2));
    }
  }
  static bool get_out(Reader&, Connection&, const char16_t*) { return true; }
  static void discard(const char16_t*) {}
  struct Holder {
    bool present = false;
    std::u16string s;
    bool get_in(Reader& r, Connection&) {
      present = r.u8() != 0;
      if (present) {
        std::string_view b = r.blob();
        if (b.size() % 2 != 0) r.fail();
        if (r.ok()) {
          s.resize(b.size() / 2);
          std::memcpy(s.data(), b.data(), b.size());
          if (s.find(u'\0') != std::u16string::npos) r.fail();
        }
      }
      return r.ok();
    }
    const char16_t* arg() { return present ? s.c_str() : nullptr; }
    void put_out(Writer&, Connection&) {}
  };
};

// BSTR out: the callee allocates, the stub frees its string after sending it, and
// the caller receives a string of its own to free.
template <>
struct Arg<BSTR*> {
  static void put_in(Writer& w, Connection&, BSTR* v) { w.u8(v ? 1 : 0); }
  static bool get_out(Reader& r, Connection&, BSTR* v) {
    bool present = r.u8() != 0;
    if (present != (v != nullptr)) r.fail();
    if (!r.ok() || !v) return r.ok();
    bool nonnull = r.u8() != 0;
    if (!nonnull) {
      if (r.ok()) *v = nullptr;
      return r.ok();
    }
    std::string_view b = r.blob();
    if (!r.ok()) return false;
    BSTR s = SysAllocStringByteLen(b.data(), static_cast<UINT>(b.size()));
    if (!s) {
      r.fail();
      return false;
    }
    *v = s;
    return true;
  }
  static void discard(BSTR* v) {
    if (v && *v) {
      SysFreeString(*v);
      *v = nullptr;
    }
  }
  struct Holder {
    bool present = false;
    BSTR s = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { SysFreeString(s); }
    bool get_in(Reader& r, Connection&) {
      present = r.u8() != 0;
      return r.ok();
    }
    BSTR* arg() { return present ? &s : nullptr; }
    void put_out(Writer& w, Connection&) {
      w.u8(present ? 1 : 0);
      if (!present) return;
      w.u8(s ? 1 : 0);
      if (s) w.blob(std::string_view(reinterpret_cast<const char*>(s), SysStringByteLen(s)));
      SysFreeString(std::exchange(s, nullptr));
    }
  };
};

// An interface pointer in: the callee works on a proxy of the caller's object.
template <ComInterface I>
struct Arg<I*> {
  static void put_in(Writer& w, Connection& c, I* v) {
    write_object(w, c, v ? static_cast<IUnknown*>(v) : nullptr, info_of<I>());
  }
  static bool get_out(Reader&, Connection&, I*) { return true; }
  static void discard(I*) {}
  struct Holder {
    I* p = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
      if (p) p->Release();
    }
    bool get_in(Reader& r, Connection& c) {
      void* v = nullptr;
      if (!read_object(r, c, info_of<I>(), &v)) return false;
      p = static_cast<I*>(v);
      return true;
    }
    I* arg() { return p; }
    void put_out(Writer&, Connection&) {}
  };
};

// An interface pointer out: the caller receives a proxy with one reference.
template <ComInterface I>
struct Arg<I**> {
  static void put_in(Writer& w, Connection&, I** v) { w.u8(v ? 1 : 0); }
  static bool get_out(Reader& r, Connection& c, I** v) {
    bool present = r.u8() != 0;
    if (present != (v != nullptr)) r.fail();
    if (!r.ok() || !v) return r.ok();
    void* p = nullptr;
    if (!read_object(r, c, info_of<I>(), &p)) return false;
    *v = static_cast<I*>(p);
    return true;
  }
  static void discard(I** v) {
    if (v && *v) {
      (*v)->Release();
      *v = nullptr;
    }
  }
  struct Holder {
    bool present = false;
    I* p = nullptr;
    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
      if (p) p->Release();
    }
    bool get_in(Reader& r, Connection&) {
      present = r.u8() != 0;
      return r.ok();
    }
    I** arg() { return present ? &p : nullptr; }
    void put_out(Writer& w, Connection& c) {
      w.u8(present ? 1 : 0);
      if (!present) return;
      write_object(w, c, p ? static_cast<IUnknown*>(p) : nullptr, info_of<I>());
      if (p) std::exchange(p, nullptr)->Release();
    }
  };
};

// ---------------------------------------------------------------------------------
// The description

// Everything the runtime needs to know of one interface.
struct InterfaceInfo {
  IID iid;
  std::uint16_t method_count;
  // A new proxy (count 0) for object `id` at the peer.
  ProxyCore* (*make_proxy)(std::shared_ptr<Connection> conn, std::uint32_t id);
  // The IUnknown of an interface pointer of this interface (as QueryInterface gave it).
  IUnknown* (*unknown_of)(void* itf);
  void* (*interface_of)(IUnknown* unk);
  // Runs method `slot` on `object` with the arguments in `in`; writes the method's
  // HRESULT and out values to `out`. Answers RPC_E_INVALID_DATAPACKET, calling
  // nothing, when the arguments are malformed or the slot does not exist.
  HRESULT (*invoke)(IUnknown* object, std::uint16_t slot, Reader& in, Writer& out, Connection& conn);
};

// Records an interface's description for lookups by IID; answers the stored one.
const InterfaceInfo& register_interface_info(const InterfaceInfo& info);
// The description registered for `iid`, or null.
const InterfaceInfo* find_interface_info(REFIID iid);

template <class I>
struct Interface;  // specialised once per interface, deriving from Describe

template <auto PM>
struct MethodTag {};

template <class PM>
struct MethodTraits;
template <class C, class... A>
struct MethodTraits<HRESULT (C::*)(A...)> {
  using Class = C;
  using Args = std::tuple<A...>;
};

template <class I, class Desc>
class ProxyOf;

template <class I, auto... PMs>
struct Describe {
  using InterfaceType = I;
  static constexpr std::uint16_t method_count = sizeof...(PMs);

  // The slot of a method in the description; -1 when it is not described.
  template <auto PM>
  static constexpr int slot_of() {
    int i = 0;
    int found = -1;
    ((std::is_same_v<MethodTag<PM>, MethodTag<PMs>> ? (found = i, ++i) : ++i), ...);
    return found;
  }

  using ProxyBase = ProxyOf<I, Describe>;

  static HRESULT invoke(IUnknown* object, std::uint16_t slot, Reader& in, Writer& out, Connection& conn) {
    return invoke_slot(static_cast<I*>(object), slot, in, out, conn, std::make_index_sequence<sizeof...(PMs)>());
  }

 private:
  template <std::size_t... S>
  static HRESULT invoke_slot([[maybe_unused]] I* obj, [[maybe_unused]] std::uint16_t slot,
                             [[maybe_unused]] Reader& in, [[maybe_unused]] Writer& out,
                             [[maybe_unused]] Connection& conn, std::index_sequence<S...>) {
    HRESULT hr = RPC_E_INVALID_DATAPACKET;
    (void)((slot == S ? (hr = invoke_method<PMs>(obj, in, out, conn), true) : false) || ...);
    return hr;
  }

  template <auto PM>
  static HRESULT invoke_method(I* obj, Reader& in, Writer& out, Connection& conn) {
    using Args = typename MethodTraits<decltype(PM)>::Args;
    return invoke_with<PM>(obj, in, out, conn, static_cast<Args*>(nullptr),
                           std::make_index_sequence<std::tuple_size_v<Args>>());
  }

  template <auto PM, class... A, std::size_t... S>
  static HRESULT invoke_with(I* obj, Reader& in, Writer& out, Connection& conn, std::tuple<A...>*,
                             std::index_sequence<S...>) {
    std::tuple<typename Arg<A>::Holder...> holders;
    bool ok = (true && ... && std::get<S>(holders).get_in(in, conn));
    if (!ok || !in.at_end()) return RPC_E_INVALID_DATAPACKET;
    HRESULT hr = (obj->*PM)(std::get<S>(holders).arg()...);
    out.value(hr);
    (std::get<S>(holders).put_out(out, conn), ...);
    return S_OK;
  }
};

// The base of an interface's proxy: IUnknown and the typed call.
template <class I, class Desc>
class ProxyOf : public I, public ProxyCore {
 public:
  ProxyOf(std::shared_ptr<Connection> conn, std::uint32_t id) : ProxyCore(std::move(conn), id, info_of<I>()) {}
  virtual ~ProxyOf() = default;

  HRESULT QueryInterface(REFIID riid, void** object) override { return query_interface(riid, object); }
  ULONG AddRef() override { return add_ref(); }
  ULONG Release() override { return release(); }
  void* interface_pointer() override { return static_cast<I*>(this); }
  IUnknown* unknown() override { return static_cast<IUnknown*>(static_cast<I*>(this)); }

 protected:
  // Calls the method PM at the peer; the arguments convert to its parameter types.
  template <auto PM, class... A>
  HRESULT call(A&&... args) {
    using Args = typename MethodTraits<decltype(PM)>::Args;
    static_assert(std::tuple_size_v<Args> == sizeof...(A), "one argument for each parameter");
    return call_typed<PM>(static_cast<Args*>(nullptr), std::forward<A>(args)...);
  }

 private:
  template <auto PM, class... P, class... A>
  HRESULT call_typed(std::tuple<P...>*, A&&... args) {
    return send<PM, P...>(std::forward<A>(args)...);
  }

  template <auto PM, class... P>
  HRESULT send(std::type_identity_t<P>... args) {
    constexpr int slot = Desc::template slot_of<PM>();
    static_assert(slot >= 0, "the method is not in the interface's description");
    Writer w;
    (Arg<P>::put_in(w, connection(), args), ...);
    std::string reply;
    HRESULT status = invoke(static_cast<std::uint16_t>(slot), w, reply);
    if (FAILED(status)) return status;
    Reader r(reply);
    HRESULT hr = r.value<HRESULT>();
    // Only the out values already decoded are given back on a malformed answer: the
    // others still hold what the caller put there, which is not ours to free.
    std::size_t decoded = 0;
    bool ok = (true && ... && (Arg<P>::get_out(r, connection(), args) && (++decoded, true)));
    if (!ok || !r.at_end()) {
      std::size_t i = 0;
      ((i++ < decoded ? Arg<P>::discard(args) : void()), ...);
      return RPC_E_INVALID_DATAPACKET;
    }
    return hr;
  }
};

template <class I>
const InterfaceInfo& info_of() {
  static const InterfaceInfo& info = register_interface_info(InterfaceInfo{
      iid_of<I>(),
      Interface<I>::method_count,
      [](std::shared_ptr<Connection> conn, std::uint32_t id) -> ProxyCore* {
        return new typename Interface<I>::Proxy(std::move(conn), id);
      },
      [](void* itf) -> IUnknown* { return static_cast<IUnknown*>(static_cast<I*>(itf)); },
      [](IUnknown* unk) -> void* { return static_cast<I*>(unk); },
      &Interface<I>::invoke,
  });
  return info;
}

// IUnknown itself crosses as an object without methods of its own.
template <>
struct Interface<IUnknown> : Describe<IUnknown> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
  };
};

}  // namespace platform::com

// Registers an interface (a name in the global namespace) when the program starts,
// so that objects can be created and queried for it by IID alone.
#define PLATFORM_COM_REGISTER(I)                                        \
  namespace platform::com::registered {                                 \
  inline const bool I##_registered = (::platform::com::info_of<::I>(), true); \
  }

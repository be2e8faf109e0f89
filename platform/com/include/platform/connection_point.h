// Events from an object to its clients through connection points: the object
// (the source) offers IConnectionPointContainer; a client finds the connection
// point of an event interface and advises its sink object on it; the source calls
// every advised sink. Across processes the sink is a callback: the source calls a
// proxy, the client's sink runs on a worker thread of the client and may call the
// source again.
//
// The interfaces carry the methods the system uses, in this slot order; the
// enumeration methods of the Windows interfaces are not offered.
#pragma once
#include <map>
#include <mutex>
#include <vector>

#include "platform/com_interface.h"
#include "platform/com_object.h"

inline constexpr HRESULT CONNECT_E_NOCONNECTION = hresult_of(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hresult_of(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hresult_of(0x80040202u);

struct IConnectionPoint : IUnknown {
  static constexpr IID iid = make_guid(0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // Keeps the sink (asked for the event interface) and answers its cookie.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID iid = make_guid(0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};

template <>
struct platform::com::Interface<IConnectionPoint>
    : platform::com::Describe<IConnectionPoint, &IConnectionPoint::GetConnectionInterface,
                              &IConnectionPoint::Advise, &IConnectionPoint::Unadvise> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT GetConnectionInterface(IID* iid) override { return call<&IConnectionPoint::GetConnectionInterface>(iid); }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override { return call<&IConnectionPoint::Advise>(sink, cookie); }
    HRESULT Unadvise(DWORD cookie) override { return call<&IConnectionPoint::Unadvise>(cookie); }
  };
};

template <>
struct platform::com::Interface<IConnectionPointContainer>
    : platform::com::Describe<IConnectionPointContainer, &IConnectionPointContainer::FindConnectionPoint> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
      return call<&IConnectionPointContainer::FindConnectionPoint>(riid, point);
    }
  };
};

PLATFORM_COM_REGISTER(IConnectionPoint)
PLATFORM_COM_REGISTER(IConnectionPointContainer)

namespace platform {

// A connection point for one event interface, held by its source object.
class ConnectionPoint : public ComObject<IConnectionPoint> {
 public:
  explicit ConnectionPoint(REFIID event_iid) : event_iid_(event_iid) {}

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = event_iid_;
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IUnknown* events = nullptr;
    if (FAILED(sink->QueryInterface(event_iid_, reinterpret_cast<void**>(&events))) || !events) {
      return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard lock(mutex_);
    DWORD c = next_cookie_++;
    sinks_[c] = ComPtr<IUnknown>::adopt(events);
    *cookie = c;
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    ComPtr<IUnknown> gone;
    std::lock_guard lock(mutex_);
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    gone = std::move(it->second);
    sinks_.erase(it);
    return S_OK;
  }

  // The advised sinks as the event interface I (its iid must be the point's), each
  // with a reference, for firing an event without holding the point's lock.
  template <class I>
  std::vector<ComPtr<I>> sinks() const {
    std::vector<ComPtr<I>> out;
    std::lock_guard lock(mutex_);
    for (const auto& [c, s] : sinks_) out.push_back(ComPtr<I>(static_cast<I*>(s.get())));
    return out;
  }

 private:
  const IID event_iid_;
  mutable std::mutex mutex_;
  DWORD next_cookie_ = 1;
  std::map<DWORD, ComPtr<IUnknown>> sinks_;
};

// The client's side: the connection point of `event_iid` on `source`.
inline HRESULT find_connection_point(IUnknown* source, REFIID event_iid, ComPtr<IConnectionPoint>& point) {
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IConnectionPointContainer::iid, container.put_void());
  if (FAILED(hr)) return hr;
  return container->FindConnectionPoint(event_iid, point.put());
}

// Finds the connection point of `event_iid` on `source` and advises `sink` on it.
inline HRESULT advise(IUnknown* source, REFIID event_iid, IUnknown* sink, DWORD* cookie) {
  if (!source || !cookie) return E_POINTER;
  ComPtr<IConnectionPoint> point;
  HRESULT hr = find_connection_point(source, event_iid, point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

inline HRESULT unadvise(IUnknown* source, REFIID event_iid, DWORD cookie) {
  if (!source) return E_POINTER;
  ComPtr<IConnectionPoint> point;
  HRESULT hr = find_connection_point(source, event_iid, point);
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

}  // namespace platform

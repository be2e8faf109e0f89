// The test server's object: arithmetic, echo of byte strings, a callback sink, and
// counters that let a test see when objects end.
#pragma once
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/bstr.h"
#include "platform/connection_point.h"
#include "test_interfaces.h"

// Implements the test interfaces in one class whose results a caller can predict exactly.
// Construction raises both counters and destruction lowers only the live one, and GetInfo reports
// them to a client in another process. Fire joins the connection point's sinks with the one stored
// by Advise and calls them after giving up the lock.
inline std::atomic<LONG> g_test_objects_live{0};
// Never lowered, so serial numbers are not reused: after three objects are made and one ends, live
// is 2 and the next serial is 4.
inline std::atomic<LONG> g_test_objects_made{0};

// Events reach the sink given to Advise and every sink advised on the object's
// connection point for ITestEvents.
class TestObject : public platform::ComObject<ITestObject, ITestSecond, IConnectionPointContainer> {
 public:
  TestObject() : serial_(++g_test_objects_made), point_(new platform::ConnectionPoint(ITestEvents::iid)) {
    // Counted in the body, after the members exist, so a constructor that throws earlier leaves
    // the live count unchanged.
    ++g_test_objects_live;
  }
  ~TestObject() override { --g_test_objects_live; }

  // Signed overflow would be undefined, hence the unsigned sum: 2147483647 + 1 gives -2147483648.
  HRESULT Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    // Wrapping, as the 32-bit sum of any two values a caller may send.
    *sum = static_cast<LONG>(static_cast<DWORD>(a) + static_cast<DWORD>(b));
    return S_OK;
  }
  // Copies by byte length, so an odd count such as 3 bytes survives; a null input gives a null
  // output and S_OK.
  HRESULT Echo(BSTR in, BSTR* out) override {
    if (!out) return E_POINTER;
    *out = in ? platform::SysAllocStringByteLen(reinterpret_cast<const char*>(in), platform::SysStringByteLen(in))
              : nullptr;
    return S_OK;
  }
  // A null text gives length -1, which keeps it apart from an empty one with 0. The GUID that
  // arrives in *inout is overwritten unread.
  HRESULT Mix(LPCOLESTR text, REFGUID g, GUID* inout, DWORD* value, LONG* length) override {
    if (!inout || !value || !length) return E_POINTER;
    *length = text ? static_cast<LONG>(std::u16string_view(text).size()) : -1;
    *inout = g;
    inout->data1 += 1;
    *value += 1;
    return S_OK;
  }
  HRESULT Advise(ITestEvents* sink) override {
    std::lock_guard lock(mutex_);
    sink_ = platform::ComPtr<ITestEvents>(sink);
    return S_OK;
  }
  HRESULT Fire(LONG value, LONG* result) override {
    auto sinks = point_->sinks<ITestEvents>();
    {
      // Held only for the copy: a sink that calls Advise or Unadvise from OnEvent would otherwise
      // block on this non-recursive mutex.
      std::lock_guard lock(mutex_);
      if (sink_) sinks.push_back(sink_);
    }
    if (sinks.empty()) return E_UNEXPECTED;
    platform::Bstr text(u"event");
    HRESULT hr = S_OK;
    // A failing sink does not stop the loop, and the last one called decides the returned code;
    // the sink from Advise comes last.
    for (auto& s : sinks) hr = s->OnEvent(value, text.get(), result);
    return hr;
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != ITestEvents::iid) return CONNECT_E_NOCONNECTION;
    // This reference is the caller's; get() hands out the bare pointer.
    point_->AddRef();
    *point = point_.get();
    return S_OK;
  }
  HRESULT Unadvise() override {
    std::lock_guard lock(mutex_);
    sink_.reset();
    return S_OK;
  }
  HRESULT GetInfo(DWORD* pid, LONG* live, LONG* serial) override {
    if (!pid || !live || !serial) return E_POINTER;
    *pid = static_cast<DWORD>(::getpid());
    *live = g_test_objects_live.load();
    *serial = serial_;
    return S_OK;
  }
  // Positive, so SUCCEEDED accepts it although it differs from S_OK.
  HRESULT Positive(LONG*) override { return 155; }
  HRESULT MakeChild(ITestObject** child) override {
    if (!child) return E_POINTER;
    auto* c = new TestObject;
    c->AddRef();
    *child = c;
    return S_OK;
  }
  HRESULT Twice(LONG a, LONG* result) override {
    if (!result) return E_POINTER;
    *result = static_cast<LONG>(2 * static_cast<DWORD>(a));
    return S_OK;
  }

 private:
  const LONG serial_;
  platform::ComPtr<platform::ConnectionPoint> point_;
  // Guards sink_ alone; the counters are atomic and serial_ is constant.
  std::mutex mutex_;
  platform::ComPtr<ITestEvents> sink_;
};

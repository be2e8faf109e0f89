// Interfaces of the test server, described once for proxy and stub.
#pragma once
#include "platform/com_interface.h"
#include "platform/com_object.h"

// Declares the interfaces the test object implements or calls back, and describes their methods so
// that calls can cross a process boundary. TestObject implements ITestObject and ITestSecond,
// while ITestEvents goes the other way, from the object to a client's sink. For each interface a
// specialisation of Interface lists the method pointers through Describe and supplies a Proxy
// whose overrides pass their arguments to call. The registration lines come last, because they
// need the interfaces and their specialisations to be declared first.
struct ITestEvents : IUnknown {
  static constexpr IID iid = make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01);
  virtual HRESULT OnEvent(LONG value, BSTR text, LONG* result) = 0;
};

struct ITestObject : IUnknown {
  // The interface ids differ from one another in the last byte alone, and from the class ids in
  // the byte before it (0x55 here, 0x66 there). A new id must keep that distinction.
  static constexpr IID iid = make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x02);
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;
  // out := a copy of in (every byte, NULs included).
  virtual HRESULT Echo(BSTR in, BSTR* out) = 0;
  // *length := characters of text; *inout := g with data1 + 1; *value += 1.
  virtual HRESULT Mix(LPCOLESTR text, REFGUID g, GUID* inout, DWORD* value, LONG* length) = 0;
  // The object holds one such sink: a second call replaces the first, and null clears it.
  virtual HRESULT Advise(ITestEvents* sink) = 0;
  // Calls the sink's OnEvent(value, "event") and answers its result in *result.
  virtual HRESULT Fire(LONG value, LONG* result) = 0;
  // Succeeds without a sink too, and leaves sinks advised on the connection point in place.
  virtual HRESULT Unadvise() = 0;
  // The server's process id, its live test objects and this object's serial number.
  virtual HRESULT GetInfo(DWORD* pid, LONG* live, LONG* serial) = 0;
  // Answers the success code 155 and writes nothing.
  virtual HRESULT Positive(LONG* untouched) = 0;
  // The caller receives one reference in *child and must release it.
  virtual HRESULT MakeChild(ITestObject** child) = 0;
};

// Derives from IUnknown and not from ITestObject, so a client holding an ITestObject reaches it
// through QueryInterface.
struct ITestSecond : IUnknown {
  static constexpr IID iid = make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x03);
  virtual HRESULT Twice(LONG a, LONG* result) = 0;
};

// A class of the test server, and one nobody serves.
inline constexpr CLSID CLSID_TestObject =
    make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x66, 0x01);
inline constexpr CLSID CLSID_Unregistered =
    make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x66, 0x02);

template <>
struct platform::com::Interface<ITestEvents> : platform::com::Describe<ITestEvents, &ITestEvents::OnEvent> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT OnEvent(LONG value, BSTR text, LONG* result) override {
      // The method pointer is a template argument, so the method is chosen at compile time and the
      // values follow in its declared order.
      return call<&ITestEvents::OnEvent>(value, text, result);
    }
  };
};

// The methods are listed in the order of their declaration. One added to ITestObject needs an
// entry here and an override in Proxy; without the override Proxy stays abstract and cannot be
// created.
template <>
struct platform::com::Interface<ITestObject>
    : platform::com::Describe<ITestObject, &ITestObject::Add, &ITestObject::Echo, &ITestObject::Mix,
                              &ITestObject::Advise, &ITestObject::Fire, &ITestObject::Unadvise,
                              &ITestObject::GetInfo, &ITestObject::Positive, &ITestObject::MakeChild> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Add(LONG a, LONG b, LONG* sum) override { return call<&ITestObject::Add>(a, b, sum); }
    HRESULT Echo(BSTR in, BSTR* out) override { return call<&ITestObject::Echo>(in, out); }
    HRESULT Mix(LPCOLESTR text, REFGUID g, GUID* inout, DWORD* value, LONG* length) override {
      return call<&ITestObject::Mix>(text, g, inout, value, length);
    }
    HRESULT Advise(ITestEvents* sink) override { return call<&ITestObject::Advise>(sink); }
    HRESULT Fire(LONG value, LONG* result) override { return call<&ITestObject::Fire>(value, result); }
    HRESULT Unadvise() override { return call<&ITestObject::Unadvise>(); }
    HRESULT GetInfo(DWORD* pid, LONG* live, LONG* serial) override {
      return call<&ITestObject::GetInfo>(pid, live, serial);
    }
    HRESULT Positive(LONG* untouched) override { return call<&ITestObject::Positive>(untouched); }
    HRESULT MakeChild(ITestObject** child) override { return call<&ITestObject::MakeChild>(child); }
  };
};

template <>
struct platform::com::Interface<ITestSecond> : platform::com::Describe<ITestSecond, &ITestSecond::Twice> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Twice(LONG a, LONG* result) override { return call<&ITestSecond::Twice>(a, result); }
  };
};

// An explicit specialisation must be declared before its first use, so these lines have to stay
// below the three above.
PLATFORM_COM_REGISTER(ITestEvents)
PLATFORM_COM_REGISTER(ITestObject)
PLATFORM_COM_REGISTER(ITestSecond)

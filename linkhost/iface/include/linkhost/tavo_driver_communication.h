// The communication server's one object class, TavoDriverCommunication, as its
// clients see it: the identities (class, application, type library, interfaces),
// the interface ITavoDriverCommunication with its event interface, and their
// descriptions for the object layer, from which the client's proxy and the
// server's stub both come. A client includes this header and creates the class:
//
//   platform::ComPtr<ITavoDriverCommunication> server;
//   platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server);
//
// Every operation answers S_OK unless told otherwise and puts its result number
// (a 16-bit server result widened to 32 bits, see tavo_driver_results.h) into its
// last parameter. Telegrams cross as byte strings "C<length>A<address word>",
// NUL, raw telegram bytes. Strings the server hands out belong to the caller.
#pragma once
#include "platform/com_interface.h"
#include "platform/connection_point.h"
#include "platform/unknown.h"

inline constexpr GUID APPID_Linkhost =
    make_guid(0x5D5D517C, 0x1A3E, 0x4541, 0xB5, 0xC8, 0xDB, 0x0C, 0x88, 0x99, 0xBD, 0x4E);
inline constexpr CLSID CLSID_TavoDriverCommunication =
    make_guid(0x5C89FB69, 0x7FEC, 0x42BE, 0x8C, 0xDC, 0xE7, 0xEE, 0x28, 0xB4, 0xC6, 0xDD);
inline constexpr GUID LIBID_LINKHOSTLib =
    make_guid(0xAF17A526, 0x8B38, 0x4AAD, 0xB2, 0x65, 0xBB, 0xD9, 0x0D, 0xED, 0x5A, 0xCD);

// Events a client may connect to; the server never fires them.
struct _ITavoDriverCommunicationEvents : IDispatch {
  static constexpr IID iid = make_guid(0xFE4A2D48, 0xB1E7, 0x47D6, 0x80, 0x62, 0xA2, 0x7D, 0x19, 0x6B, 0xA6, 0x59);
  virtual HRESULT SpontaneousDataArrival(LONG lDeviceHdl, LONG lQueueHdl) = 0;

 protected:
  ~_ITavoDriverCommunicationEvents() = default;
};

struct ITavoDriverCommunication : IDispatch {
  static constexpr IID iid = make_guid(0x8F718959, 0x2A88, 0x468D, 0x90, 0xDB, 0xEE, 0xBD, 0xEB, 0x50, 0xFB, 0x68);

  // Opens the device of that section of the device file for the client; the
  // first client name of the object stays its name.
  virtual HRESULT Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) = 0;
  // Aborts the handle's pending requests and closes it.
  virtual HRESULT Close(LONG lDeviceHdl, LONG* lState) = 0;
  // Sends a request telegram; *plReceiveHdl names where its responses are read.
  virtual HRESULT SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout, LONG* plErrno) = 0;
  // The next response within lTimeout ms; *plMore is 1 while more follow.
  virtual HRESULT ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore, LONG lTimeout,
                                  LONG* plErrno) = 0;
  // Abandons the pending request of the receive handle.
  virtual HRESULT Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) = 0;
  // The four receive-queue operations do nothing: HRESULT 155, no out value written.
  virtual HRESULT CreateReceiveQueue(LONG lDeviceHdl, BSTR szName, LONG lCreateState, BSTR szFilterName,
                                     LONG* plQueueHdl, LONG* plErrno) = 0;
  virtual HRESULT DeleteReceiveQueue(LONG lDeviceHdl, LONG lQueueHdl, LONG* plErrno) = 0;
  virtual HRESULT ReceiveSpontaneous(LONG lDeviceHdl, LONG lQueueHdl, BSTR* szTel, LONG lTimeout,
                                     LONG* plErrno) = 0;
  virtual HRESULT SendAck(LONG lDeviceHdl, BSTR szTel, LONG* plErrno) = 0;
  // A 4-byte string with a little-endian 32-bit value: level 1 half the largest
  // telegram size, 2 the link type, 3 the device type, -1 the number of modems.
  virtual HRESULT GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo, LONG* plErrno) = 0;

 protected:
  ~ITavoDriverCommunication() = default;
};

template <>
struct platform::com::Interface<_ITavoDriverCommunicationEvents>
    : platform::com::Describe<_ITavoDriverCommunicationEvents,
                              &_ITavoDriverCommunicationEvents::SpontaneousDataArrival> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT SpontaneousDataArrival(LONG lDeviceHdl, LONG lQueueHdl) override {
      return call<&_ITavoDriverCommunicationEvents::SpontaneousDataArrival>(lDeviceHdl, lQueueHdl);
    }
  };
};

template <>
struct platform::com::Interface<ITavoDriverCommunication>
    : platform::com::Describe<ITavoDriverCommunication, &ITavoDriverCommunication::Open,
                              &ITavoDriverCommunication::Close, &ITavoDriverCommunication::SendRequest,
                              &ITavoDriverCommunication::ReceiveResponse, &ITavoDriverCommunication::Abort,
                              &ITavoDriverCommunication::CreateReceiveQueue,
                              &ITavoDriverCommunication::DeleteReceiveQueue,
                              &ITavoDriverCommunication::ReceiveSpontaneous, &ITavoDriverCommunication::SendAck,
                              &ITavoDriverCommunication::GetDeviceInformation> {
  using I = ITavoDriverCommunication;
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Open(BSTR device, BSTR client, LONG* handle, LONG* state) override {
      return call<&I::Open>(device, client, handle, state);
    }
    HRESULT Close(LONG handle, LONG* state) override { return call<&I::Close>(handle, state); }
    HRESULT SendRequest(LONG handle, LONG* receive, BSTR tel, LONG timeout, LONG* err) override {
      return call<&I::SendRequest>(handle, receive, tel, timeout, err);
    }
    HRESULT ReceiveResponse(LONG handle, LONG receive, BSTR* tel, LONG* more, LONG timeout, LONG* err) override {
      return call<&I::ReceiveResponse>(handle, receive, tel, more, timeout, err);
    }
    HRESULT Abort(LONG handle, LONG receive, LONG* err) override { return call<&I::Abort>(handle, receive, err); }
    HRESULT CreateReceiveQueue(LONG handle, BSTR name, LONG state, BSTR filter, LONG* queue, LONG* err) override {
      return call<&I::CreateReceiveQueue>(handle, name, state, filter, queue, err);
    }
    HRESULT DeleteReceiveQueue(LONG handle, LONG queue, LONG* err) override {
      return call<&I::DeleteReceiveQueue>(handle, queue, err);
    }
    HRESULT ReceiveSpontaneous(LONG handle, LONG queue, BSTR* tel, LONG timeout, LONG* err) override {
      return call<&I::ReceiveSpontaneous>(handle, queue, tel, timeout, err);
    }
    HRESULT SendAck(LONG handle, BSTR tel, LONG* err) override { return call<&I::SendAck>(handle, tel, err); }
    HRESULT GetDeviceInformation(LONG handle, LONG level, BSTR* info, LONG* err) override {
      return call<&I::GetDeviceInformation>(handle, level, info, err);
    }
  };
};

PLATFORM_COM_REGISTER(_ITavoDriverCommunicationEvents)
PLATFORM_COM_REGISTER(ITavoDriverCommunication)

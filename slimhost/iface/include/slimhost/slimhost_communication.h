// The compact-printer server's object class, SlimhostCommunication, as its clients
// see it: the identities and the interface ISlimhostCommunication with its
// description for the object layer, from which the client's proxy and the
// server's stub both come. The operations are those of the communication server's
// ITavoDriverCommunication in the same slot order; only CreateReceiveQueue takes
// a list of command codes instead of a name and filter (it does nothing either way).
//
// Every operation answers S_OK and puts its result number into its last
// parameter. Telegrams cross as byte strings "C<length>A<address word>", NUL, raw
// telegram bytes. Strings the server hands out belong to the caller.
#pragma once
#include "platform/com_interface.h"
#include "platform/unknown.h"

inline constexpr GUID APPID_Slimhost =
    make_guid(0xECEE42E9, 0xDDE0, 0x4665, 0x8A, 0x67, 0x9D, 0xD3, 0x0D, 0x88, 0xC8, 0xB1);
inline constexpr CLSID CLSID_SlimhostCommunication =
    make_guid(0x4AEE3D49, 0x3958, 0x4D28, 0x92, 0xB5, 0x27, 0x9C, 0xDB, 0xFE, 0x69, 0x30);
inline constexpr GUID LIBID_SLIMHOSTLib =
    make_guid(0xAC441DF1, 0x4FB0, 0x4AD1, 0xA0, 0xDF, 0x78, 0xE0, 0xF4, 0x3E, 0x65, 0x05);

struct ISlimhostCommunication : IDispatch {
  static constexpr IID iid = make_guid(0x54448A07, 0x5BF7, 0x4B50, 0x85, 0x8A, 0x4D, 0x63, 0x35, 0x58, 0x84, 0xD6);

  virtual HRESULT Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) = 0;
  virtual HRESULT Close(LONG lDeviceHdl, LONG* lState) = 0;
  virtual HRESULT SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout, LONG* plErrno) = 0;
  virtual HRESULT ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore, LONG lTimeout,
                                  LONG* plErrno) = 0;
  virtual HRESULT Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) = 0;
  // No-ops. The command codes cross as one value: the operation never reads them.
  virtual HRESULT CreateReceiveQueue(LONG lDeviceHdl, BSTR szName, const USHORT* usCmds, SHORT iCmdCount,
                                     LONG* plQueueHdl, LONG* plErrno) = 0;
  virtual HRESULT DeleteReceiveQueue(LONG lDeviceHdl, LONG lQueueHdl, LONG* plErrno) = 0;
  virtual HRESULT ReceiveSpontaneous(LONG lDeviceHdl, LONG lQueueHdl, BSTR* szTel, LONG lTimeout,
                                     LONG* plErrno) = 0;
  virtual HRESULT SendAck(LONG lDeviceHdl, BSTR szTel, LONG* plErrno) = 0;
  // Level 1: a 4-byte string with the largest telegram size, little-endian 32-bit.
  virtual HRESULT GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo, LONG* plErrno) = 0;

 protected:
  ~ISlimhostCommunication() = default;
};

template <>
struct platform::com::Interface<ISlimhostCommunication>
    : platform::com::Describe<ISlimhostCommunication, &ISlimhostCommunication::Open,
                              &ISlimhostCommunication::Close, &ISlimhostCommunication::SendRequest,
                              &ISlimhostCommunication::ReceiveResponse, &ISlimhostCommunication::Abort,
                              &ISlimhostCommunication::CreateReceiveQueue,
                              &ISlimhostCommunication::DeleteReceiveQueue,
                              &ISlimhostCommunication::ReceiveSpontaneous, &ISlimhostCommunication::SendAck,
                              &ISlimhostCommunication::GetDeviceInformation> {
  using I = ISlimhostCommunication;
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
    HRESULT CreateReceiveQueue(LONG handle, BSTR name, const USHORT* cmds, SHORT count, LONG* queue,
                               LONG* err) override {
      return call<&I::CreateReceiveQueue>(handle, name, cmds, count, queue, err);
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

PLATFORM_COM_REGISTER(ISlimhostCommunication)

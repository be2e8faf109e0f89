// SlimhostCommunication, the compact-printer server's object class: one object
// per client connection. It opens devices by name through the device manager,
// performs each request at once inside SendRequest (the reply is filed under a
// receive handle), hands the reply over in ReceiveResponse and frees it in
// Abort. The four receive-queue operations do nothing: the compact printer sends
// nothing unasked.
//
// Handles: device handles come from the process-wide counter
// (servicehost/device_handles.h); a receive handle is the engine's, held per device
// handle, so two devices of one object may file replies under the same number.
//
// Threads: calls of one client may arrive at once. Every call on a device handle
// holds the object's use lock shared; Close and the object's end take it
// exclusively, so a device is never closed under a running request.
//
// The object holds a lock of the server's module until it is gone (the class
// factory's), and its end aborts every reply still filed and closes every device
// still open: a client that disconnects releases its devices.
#pragma once
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>

#include "platform/com_object.h"
#include "slimhost/slimhost_communication.h"

class CLumo58Device;

class CSlimhostCommunication : public platform::ComObject<ISlimhostCommunication> {
 public:
  // Device and client names are cut to this many characters (100 bytes with the NUL).
  static constexpr size_t kNameChars = 99;

  CSlimhostCommunication() = default;

  HRESULT Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) override;
  HRESULT Close(LONG lDeviceHdl, LONG* lState) override;
  HRESULT SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout, LONG* plErrno) override;
  HRESULT ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore, LONG lTimeout,
                          LONG* plErrno) override;
  HRESULT Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) override;
  HRESULT CreateReceiveQueue(LONG lDeviceHdl, BSTR szName, const USHORT* usCmds, SHORT iCmdCount,
                             LONG* plQueueHdl, LONG* plErrno) override;
  HRESULT DeleteReceiveQueue(LONG lDeviceHdl, LONG lQueueHdl, LONG* plErrno) override;
  HRESULT ReceiveSpontaneous(LONG lDeviceHdl, LONG lQueueHdl, BSTR* szTel, LONG lTimeout, LONG* plErrno) override;
  HRESULT SendAck(LONG lDeviceHdl, BSTR szTel, LONG* plErrno) override;
  HRESULT GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo, LONG* plErrno) override;

  // For tests.
  size_t GetDeviceHandleCount() const;
  size_t GetReceiveHandleCount() const;

 protected:
  ~CSlimhostCommunication() override;
  HRESULT QueryOther(REFIID riid, void** object) override;

 private:
  CLumo58Device* FindDevice(LONG handle) const;
  bool HoldsReceiveHandle(LONG device, LONG receive) const;
  void ForgetReceiveHandle(LONG device, LONG receive);
  // Aborts the replies still filed for the handle, then closes it: the device
  // manager's close result (the handle is dropped when that is 0).
  WORD CloseHandle(LONG handle);

  std::shared_mutex use_;  // shared: a call on a device; exclusive: a close
  mutable std::mutex lock_;  // guards the members below
  const char* clientName_ = nullptr;  // name registry
  std::map<LONG, CLumo58Device*> devices_;
  std::set<std::pair<LONG, LONG>> receiveHandles_;  // (device handle, receive handle)
};

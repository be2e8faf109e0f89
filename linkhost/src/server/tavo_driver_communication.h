// TavoDriverCommunication, the communication server's object class: a client's
// way to the devices. One object per client creation; it opens devices by name
// (one client view, CTavoClientReceiveProxy, per device handle), sends requests,
// hands back their responses by receive handle, aborts requests and answers
// device information. The interface and its result numbers are described in
// linkhost/tavo_driver_communication.h for the clients.
//
// Handles:
// - Device handles come from the process-wide counter (servicehost/device_handles.h).
// - A receive handle is the channel number (0 to 4) of a request. It is
//   registered, per object, with the owning client view from a successful
//   SendRequest until the final response is taken or Abort abandons the request;
//   a request on the same channel of another device of the same object takes the
//   handle over.
//
// Threads: calls of one or several clients arrive at the same time. A device
// handle's entry is used under a shared lock by every call and taken over with an
// exclusive lock by Close, which removes the entry first, so a close waits for
// the calls already working on the handle and later calls answer 155. Close
// removes the map entry and the client view together, always, and deletes the
// view before the device is closed (the view still reads the device's channels
// while it stops).
//
// Each object holds one lock of the server's module from its construction until
// the very end of its destruction, after its devices are closed: the release of
// the last lock may end the process.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "linkhost/tavo_driver_communication.h"
#include "platform/com_object.h"
#include "platform/connection_point.h"
#include "tavo_maps.h"

class CTavoClientReceiveProxy;
class CTavoDevice;

class CTavoDriverCommunication : public platform::ComObject<ITavoDriverCommunication, IConnectionPointContainer> {
 public:
  // Device and client names are cut to this many characters.
  static constexpr size_t kNameChars = 99;
  static constexpr DWORD kOpenTimeoutMs = 3000;
  static constexpr DWORD kCloseSleepMs = 200;

  // The server's class object makes these through platform::ClassFactory, which
  // holds a lock of the module until the object is completely gone.
  CTavoDriverCommunication();

  HRESULT Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) override;
  HRESULT Close(LONG lDeviceHdl, LONG* lState) override;
  HRESULT SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout, LONG* plErrno) override;
  HRESULT ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore, LONG lTimeout,
                          LONG* plErrno) override;
  HRESULT Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) override;
  HRESULT CreateReceiveQueue(LONG lDeviceHdl, BSTR szName, LONG lCreateState, BSTR szFilterName, LONG* plQueueHdl,
                             LONG* plErrno) override;
  HRESULT DeleteReceiveQueue(LONG lDeviceHdl, LONG lQueueHdl, LONG* plErrno) override;
  HRESULT ReceiveSpontaneous(LONG lDeviceHdl, LONG lQueueHdl, BSTR* szTel, LONG lTimeout, LONG* plErrno) override;
  HRESULT SendAck(LONG lDeviceHdl, BSTR szTel, LONG* plErrno) override;
  HRESULT GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo, LONG* plErrno) override;

  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

  // For tests: open device handles and registered receive handles of this object.
  size_t GetDeviceHandleCount() const;
  bool IsReceiveHandleRegistered(LONG lReceiveHdl) const;

 protected:
  // Closes every device handle still open (as Close does, without its pause).
  ~CTavoDriverCommunication() override;
  HRESULT QueryOther(REFIID riid, void** object) override;

 private:
  struct DeviceEntry {
    std::unique_ptr<CTavoClientReceiveProxy> proxy;
    CTavoDevice* device = nullptr;
    std::shared_mutex use;  // shared: a call on the handle; exclusive: its close
    bool closed = false;
  };
  // A call's hold on an open device handle.
  struct Held {
    std::shared_ptr<DeviceEntry> entry;
    std::shared_lock<std::shared_mutex> lock;
    explicit operator bool() const { return entry != nullptr; }
  };

  Held Find(LONG handle) const;
  // Takes the handle out of the map and closes it: aborts its receive handles,
  // deletes its client view, closes the device. The device manager's result.
  WORD CloseHandle(LONG handle, std::shared_ptr<DeviceEntry> entry);
  void DebugLine(const char* what, LONG handle, const DeviceEntry& entry) const;
  // Takes the receive handle out of the map while it is still the proxy's.
  void ForgetReceiveHandle(LONG receiveHandle, const CTavoClientReceiveProxy* proxy);

  const char* clientName_ = nullptr;  // name registry
  std::mutex clientNameLock_;
  mutable std::mutex devicesLock_;
  std::map<LONG, std::shared_ptr<DeviceEntry>> devices_;
  CTavoHandleMgr queueHandles_;    // never filled: there are no receive queues
  CTavoHandleMgr receiveHandles_;  // receive handle -> owning CTavoClientReceiveProxy
  platform::ComPtr<platform::ConnectionPoint> events_;
};


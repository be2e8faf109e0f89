// DeviceServer: the operations the port monitor uses of a communication server's
// object, the same for the main server (ITavoDriverCommunication) and the
// compact-printer server (ISlimhostCommunication), so LumoDevice is written once.
// Each call forwards to the object and answers its HRESULT; out values as there.
#pragma once
#include <memory>

#include "platform/bstr.h"
#include "platform/unknown.h"
#include "platform/wintypes.h"

class DeviceServer {
 public:
  virtual ~DeviceServer() = default;
  virtual HRESULT Open(BSTR device, BSTR client, LONG* handle, LONG* state) = 0;
  virtual HRESULT Close(LONG handle, LONG* state) = 0;
  virtual HRESULT SendRequest(LONG handle, LONG* receive, BSTR tel, LONG timeout, LONG* err) = 0;
  virtual HRESULT ReceiveResponse(LONG handle, LONG receive, BSTR* tel, LONG* more, LONG timeout, LONG* err) = 0;
  virtual HRESULT Abort(LONG handle, LONG receive, LONG* err) = 0;
  virtual HRESULT GetDeviceInformation(LONG handle, LONG level, BSTR* info, LONG* err) = 0;
};

// Creates the server object of the device category as a local server: 80160 and 1
// the main server, 58 the compact-printer server; any other category gives
// E_NOINTERFACE. The created object is handed out in *server.
HRESULT createDeviceServer(LONG category, std::unique_ptr<DeviceServer>* server);

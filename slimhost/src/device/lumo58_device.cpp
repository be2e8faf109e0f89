// One opened compact printer (see lumo58_device.h).
#include "device/lumo58_device.h"

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "device/default_configuration.h"
#include "device/lumo58_device_mgr.h"

CLumo58Device::CLumo58Device(const char* name, std::function<bool(const std::string&)> usbPathInUse)
    : name_(name), usbPathInUse_(std::move(usbPathInUse)) {}

CLumo58Device::~CLumo58Device() { Exit(); }

WORD CLumo58Device::Init() {
  const CDefaultConfiguration& defaults = DefaultConfiguration();
  const int save = SlimProfileInt(name_, "aedvsave", defaults.AedvSave());
  const DWORD size = static_cast<DWORD>(SlimProfileInt(name_, "aedvsize", static_cast<INT>(defaults.AedvSize())));
  typ_ = SlimProfileInt(name_, "typ", 1);
  portNumber_ = static_cast<unsigned>(SlimProfileInt(name_, "nummer", defaults.Nummer()));
  // Only the value 1 switches saving on; aedvsave=2 passes false just as 0 does.
  trace_ = std::make_unique<CTavoAedvLog>(name_, save == 1, size, true);
  Lumo58DeviceInfo info;
  info.name = name_;
  info.typ = typ_;
  info.nummer = portNumber_;
  info.usbPathInUse = usbPathInUse_;
  // For a USB port this can call usbPathInUse_, which goes back into the device manager while
  // OpenDevice still holds its lock.
  const WORD rc = CLumo58MonFactory::Get().Create(info, &engine_);
  if (rc != SLIM_OK) {
    SLIM_ERROR("CLumo58Device::Init() failed with error %d", rc);
    Exit();
  }
  return rc;
}

// Can run twice on one device: after a failed Init or a CloseDevice the destructor calls it again,
// so Destroy has to accept an already empty engine_.
WORD CLumo58Device::Exit() {
  CLumo58MonFactory::Get().Destroy(&engine_);
  trace_.reset();
  return SLIM_OK;
}

WORD CLumo58Device::SendRequest(DWORD* receiveHandle, CTavoTel* request, LONG timeout) {
  *receiveHandle = 0;
  if (!engine_) return SLIM_ERR_PORT;
  const WORD rc = engine_->Send(receiveHandle, request, timeout);
  // The request is traced whatever Send answered, and only after it returns, so the telegram must
  // still be valid then.
  if (trace_) trace_->LogTel(request);
  return rc;
}

WORD CLumo58Device::ReceiveResponse(DWORD receiveHandle, CTavoTel** reply, bool* more, LONG) {
  *reply = nullptr;
  *more = false;
  if (!engine_) return SLIM_ERR_HANDLE;
  // The caller's timeout is not passed on; the engine gets only the handle. A reply is traced only
  // when the result is 0 and a telegram came with it.
  const WORD rc = engine_->ReceiveResponse(receiveHandle, reply, more);
  if (rc == SLIM_OK && *reply && trace_) trace_->LogTel(*reply);
  return rc;
}

WORD CLumo58Device::Abort(DWORD receiveHandle) {
  if (!engine_) return SLIM_ERR_HANDLE;
  return engine_->Abort(receiveHandle);
}

std::string CLumo58Device::GetUsbPath() const {
  // The manager's path test also asks the device that is just being opened, whose engine_ may
  // still be empty.
  if (!engine_ || !engine_->Port() || !engine_->Port()->IsUsb()) return {};
  return engine_->Port()->GetDevicePath();
}

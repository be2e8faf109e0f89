// The stand-in's device-information object: answers the simulated device list.
#pragma once
#include <mutex>
#include <string>

#include "outside_server/pelk_device_info.h"
#include "platform/com_object.h"

namespace outside_server {

// One client's session with the device information. Open stores the client name and lets GetDevice
// answer; Close undoes both. The device list itself is not kept here but read from the device file
// at each request.
class PelkDeviceInfoObject : public platform::ComObject<IPelkDeviceInfo> {
 public:
  HRESULT QueryOther(REFIID riid, void** object) override;
  HRESULT GetPelkVersion(BSTR* version) override;
  HRESULT Error(LONG* error, LONG* system_error, BSTR* text) override;
  HRESULT GetClientName(BSTR* client, LONG* result) override;
  HRESULT Open(BSTR user, LONG* result) override;
  HRESULT Close(LONG* result) override;
  HRESULT GetDeviceCount(LONG* count, LONG* result) override;
  HRESULT GetDevice(BSTR* list, LONG* count, LONG* result) override;

 private:
  // Call with mutex_ held.
  LONG Fail(LONG error);

  // Guards the three members below, as calls may come in on several threads.
  std::mutex mutex_;
  std::u16string client_;
  bool open_ = false;
  LONG last_error_ = kPelkOk;
};

}  // namespace outside_server

// The stand-in's device-configuration object: answers the simulated script's
// configuration, parameter and connection strings.
#pragma once
#include <mutex>

#include "outside_server/pelk_device_config.h"
#include "platform/com_object.h"

namespace outside_server {

class PelkDeviceConfigObject : public platform::ComObject<IPelkDeviceConfig> {
 public:
  HRESULT QueryOther(REFIID riid, void** object) override;
#define PELK_OBJECT_DECLARE(I, name, params, args) HRESULT name params override;
  PELK_DEVICE_CONFIG_METHODS(PELK_OBJECT_DECLARE, IPelkDeviceConfig)
#undef PELK_OBJECT_DECLARE

 private:
  LONG Fail(LONG error);
  // GetDevicePara/GetConnPara: the text kept under `name`.
  HRESULT Lookup(bool device, BSTR name, BSTR* para, LONG* result);

  std::mutex mutex_;
  bool open_ = false;
  LONG last_error_ = 0;
};

}  // namespace outside_server

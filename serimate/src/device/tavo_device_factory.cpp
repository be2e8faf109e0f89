/*
 * Builds the wrapper for a mode: mode 0 gets a new proxy device and configuration source, any
 * other value is passed on without them.
 */
#include "device/tavo_device_factory.h"

#include "config/pelk_device_config_source.h"
#include "device/pelk_proxy_device.h"

namespace nsSerimate {

std::unique_ptr<CTavoDevice> CreateTavoDevice(int mode) {
  if (mode != kModeServer) return std::make_unique<CTavoDevice>(mode);
  return std::make_unique<CTavoDevice>(kModeServer, std::make_unique<CPelkProxyDevice>(),
                                       std::make_unique<CPelkDeviceConfigSource>());
}

}  // namespace nsSerimate

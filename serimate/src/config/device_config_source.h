// What the server device list needs of the outside communication server's
// configuration object: open as a client, the configuration text, a device's
// parameter text and a connection section's text, close. The server back end
// provides it; tests give a scripted stand-in.
#pragma once
#include <cstdint>
#include <string>

#include "serimate_codes.h"

namespace nsSerimate {

class IDeviceConfigSource {
 public:
  virtual ~IDeviceConfigSource() = default;
  virtual std::int32_t Open(const std::u16string& client) = 0;
  virtual std::int32_t Close() = 0;
  virtual std::int32_t GetDeviceConfig(std::u16string& text) = 0;
  virtual std::int32_t GetDevicePara(const std::u16string& section, std::u16string& text) = 0;
  virtual std::int32_t GetConnPara(const std::u16string& section, std::u16string& text) = 0;
};

}  // namespace nsSerimate

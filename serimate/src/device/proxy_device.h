// What the device wrapper needs of the server back end's device (the device
// reached through the outside communication server): open with its options,
// close, one request and its answers, reboot, and the values read at open. The
// answers of a receive wait on the device's receive queue; TakeReceivedData hands
// their header-data texts out in order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "serimate_codes.h"

namespace nsSerimate {

struct ProxyOpenOptions {
  std::u16string user;
  std::int32_t access = 1;
  std::int32_t telegramType = 0;
  bool queryCharacterSet = false;
  bool queryVersion = true;
  bool queryOS = true;
  bool lockFilter = false;
  bool physicalCheck = false;
};

class IProxyDevice {
 public:
  virtual ~IProxyDevice() = default;
  virtual std::int32_t Open(const std::u16string& device, const ProxyOpenOptions& options) = 0;
  virtual bool IsOpen() = 0;
  virtual std::int32_t Close() = 0;
  // Sends one request; `handle` names its answers, `status` 2 says answers wait.
  virtual std::int32_t SendRequestOne(const std::u16string& request, std::uint32_t timeoutMs, bool sendCheck,
                                      std::u16string& handle, std::int32_t& status) = 0;
  // Receives the answers of `handle` onto the receive queue while the status is 2.
  virtual std::int32_t ReceiveResponseOne(const std::u16string& handle, std::uint32_t timeoutMs, bool acknowledge,
                                          std::int32_t& status) = 0;
  virtual std::int32_t Reboot() = 0;
  virtual std::int16_t GetTavoVersion() = 0;
  virtual std::u16string GetOSVersion() = 0;
  // Takes every answer off the receive queue; non-empty header-data texts go to `texts`.
  virtual std::int32_t TakeReceivedData(std::vector<std::u16string>& texts) = 0;
};

}  // namespace nsSerimate

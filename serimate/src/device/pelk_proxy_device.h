// The server back end's device behind the wrapper's narrow interface: the proxy
// device that reaches a device through the outside communication server
// (nsKelvPelkProxy::CDevice). It turns the interface's options and texts into the
// proxy device's arguments and hands the answers on its "ReceiveDataQueue" out as
// texts. Its object-layer objects are made at construction: the constructing
// thread must have joined the object layer.
#pragma once
#include <memory>

#include "device/proxy_device.h"

namespace nsKelvPelkProxy {
class CDevice;
}

namespace nsSerimate {

class CPelkProxyDevice : public IProxyDevice {
 public:
  CPelkProxyDevice();
  ~CPelkProxyDevice() override;
  CPelkProxyDevice(const CPelkProxyDevice&) = delete;
  CPelkProxyDevice& operator=(const CPelkProxyDevice&) = delete;

  std::int32_t Open(const std::u16string& device, const ProxyOpenOptions& options) override;
  bool IsOpen() override;
  std::int32_t Close() override;
  std::int32_t SendRequestOne(const std::u16string& request, std::uint32_t timeoutMs, bool sendCheck,
                              std::u16string& handle, std::int32_t& status) override;
  std::int32_t ReceiveResponseOne(const std::u16string& handle, std::uint32_t timeoutMs, bool acknowledge,
                                  std::int32_t& status) override;
  std::int32_t Reboot() override;
  std::int16_t GetTavoVersion() override;
  std::u16string GetOSVersion() override;
  std::int32_t TakeReceivedData(std::vector<std::u16string>& texts) override;

 private:
  std::unique_ptr<nsKelvPelkProxy::CDevice> m_pDevice;
};

}  // namespace nsSerimate

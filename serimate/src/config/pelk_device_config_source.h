// The server device list's source over the outside communication server's
// configuration object (nsKelvPelkProxy::CDeviceConfig): the texts it hands out as
// new[] arrays become strings, and a failed read leaves the caller's text empty.
// Its object is made at Open, on a thread that has joined the object layer.
#pragma once
#include <memory>

#include "config/device_config_source.h"

namespace nsKelvPelkProxy {
class CDeviceConfig;
}

namespace nsSerimate {

class CPelkDeviceConfigSource : public IDeviceConfigSource {
 public:
  CPelkDeviceConfigSource();
  ~CPelkDeviceConfigSource() override;
  CPelkDeviceConfigSource(const CPelkDeviceConfigSource&) = delete;
  CPelkDeviceConfigSource& operator=(const CPelkDeviceConfigSource&) = delete;

  std::int32_t Open(const std::u16string& client) override;
  std::int32_t Close() override;
  std::int32_t GetDeviceConfig(std::u16string& text) override;
  std::int32_t GetDevicePara(const std::u16string& section, std::u16string& text) override;
  std::int32_t GetConnPara(const std::u16string& section, std::u16string& text) override;

 private:
  std::unique_ptr<nsKelvPelkProxy::CDeviceConfig> m_pConfig;
};

}  // namespace nsSerimate

// The list of devices the outside communication server is configured for: the
// accepted categories ("2", "7") marked in use (deviceState "0"), with their
// system-bus address and connection values, sorted by name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/device_config_source.h"
#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"

namespace nsSerimate {

struct PelkDeviceData {
  std::u16string name;
  std::u16string address;
  std::u16string remoteHostName;
  std::u16string remoteHostIp;
  std::u16string localHostIp;
  std::u16string useDhcp;
  std::u16string port;
  std::u16string reserved1;
  std::u16string reserved2;
  std::int32_t value1 = 0;
  std::int32_t value2 = 0;
  std::int32_t value3 = -999;
  std::int32_t value4 = 0;
};

using PelkDeviceList = std::vector<std::unique_ptr<PelkDeviceData>>;

class CPelkDevices {
 public:
  // `config` may be null (no server): the list then stays empty.
  explicit CPelkDevices(IDeviceConfigSource* config);
  virtual ~CPelkDevices();
  CPelkDevices(const CPelkDevices&) = delete;
  CPelkDevices& operator=(const CPelkDevices&) = delete;

  std::int32_t PelkDevices(PelkDeviceList& list);
  std::int32_t ReleaseList(PelkDeviceList& list);
  // By name, ascending; entries of equal names keep their order.
  std::int32_t SortList(PelkDeviceList& list);

  std::int32_t GetDeviceConfig(std::u16string& text);
  std::int32_t GetDevicePara(const std::u16string& section, std::u16string& text);
  std::int32_t GetConnPara(const std::u16string& section, std::u16string& text);

 private:
  nsKelvUtilities::CDebugLogger* m_pLogger;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  IDeviceConfigSource* m_pConfig;
};

}  // namespace nsSerimate

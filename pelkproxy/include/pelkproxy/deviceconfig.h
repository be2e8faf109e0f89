// CDeviceConfig: the client of the server's device-configuration object. It reads
// which devices the server knows (the configuration string), each device's
// parameter string and each connection section's string. Every failing server
// result is explained in the log at once (the server's error record, or the local
// text of a COM status code). Texts handed out are new[] arrays the caller deletes;
// a failure leaves the caller's text as it was.
#pragma once
#include <cstdint>
#include <memory>

#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "outside_server/pelk_device_config.h"
#include "pelkproxy/pelk_codes.h"

namespace nsKelvPelkProxy {

class CDeviceConfig {
 public:
  CDeviceConfig(nsKelvUtilities::CDebugLogger* logger, nsKelvUtilities::CUtilities* utilities);
  CDeviceConfig(const CDeviceConfig&) = delete;
  CDeviceConfig& operator=(const CDeviceConfig&) = delete;
  virtual ~CDeviceConfig();

  std::int32_t Open(const TCHAR* client);
  std::int32_t Close();
  std::int32_t GetDeviceConfig(TCHAR** config);
  std::int32_t GetDevicePara(const TCHAR* deviceName, TCHAR** para);
  std::int32_t GetConnPara(const TCHAR* section, TCHAR** para);
  // Explains a code in the log only; works on a closed object too.
  std::int32_t GetError(std::int32_t code);
  std::int32_t GetError(std::int32_t* error, std::int32_t* systemError, TCHAR** text);
  std::int32_t GetError(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                        std::int32_t* isCom);
  bool HasPelkConnection();

 private:
  // GetDeviceConfig, GetDevicePara and GetConnPara: one read of a text.
  template <typename Call>
  std::int32_t Read(const TCHAR* function, const TCHAR* calling, const TCHAR* failed, const TCHAR* done, TCHAR** out,
                    Call&& call);

  nsKelvUtilities::CDebugLogger* m_pLogger;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  platform::ComPtr<IPelkDeviceConfig> m_pServer;
  bool m_IsOpen = false;
};

}  // namespace nsKelvPelkProxy

// CDeviceInfo: the client of the server's device-information object. It opens the
// object as a named user, reads the server's version text and device list, and
// explains failure codes (COM status codes locally, the rest by the server's error
// record). Texts handed out are new[] arrays the caller deletes.
#pragma once
#include <cstdint>
#include <memory>

#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "outside_server/pelk_device_info.h"
#include "pelkproxy/pelk_codes.h"

namespace nsKelvPelkProxy {

class CDeviceInfo {
 public:
  CDeviceInfo(nsKelvUtilities::CDebugLogger* logger, nsKelvUtilities::CUtilities* utilities);
  CDeviceInfo(const CDeviceInfo&) = delete;
  CDeviceInfo& operator=(const CDeviceInfo&) = delete;
  virtual ~CDeviceInfo();

  std::int32_t Open(const TCHAR* user);
  // Changes nothing: the object stays open.
  std::int32_t Close() { return 0; }
  std::int32_t GetPelkVersion(TCHAR** version);
  std::int32_t GetDeviceInfo(TCHAR** deviceList, std::int32_t* count);
  std::int32_t GetError(std::int32_t* error, std::int32_t* systemError, TCHAR** text);
  std::int32_t GetError(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                        std::int32_t* isCom);
  bool HasPelkConnection();

 private:
  nsKelvUtilities::CDebugLogger* m_pLogger;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  platform::ComPtr<IPelkDeviceInfo> m_pServer;
  bool m_IsOpen = false;
};

}  // namespace nsKelvPelkProxy

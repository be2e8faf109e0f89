// The set-up program's one device object. Mode 0 reaches the device through the
// outside communication server (a proxy device) and keeps the server's device
// list; mode 1 reaches it over a serial port (the direct device). Callers use the
// operations of the wrapper's mode; the other mode's back end does not exist.
// No lock of its own: the device worker thread is the only caller of the open,
// close, send and reboot operations; the back ends lock themselves.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "config/device_config_source.h"
#include "config/pelk_devices.h"
#include "device/proxy_device.h"
#include "kelv/containers/kelvindexpointermap.h"
#include "pelkdriver/device.h"

namespace nsSerimate {

inline constexpr int kModeServer = 0;
inline constexpr int kModeSerial = 1;

class CTavoDevice {
 public:
  // Mode 0 takes the server's proxy device and configuration object (either may be
  // null when no server is there) and reads the device list at once.
  explicit CTavoDevice(int mode, std::unique_ptr<IProxyDevice> proxy = nullptr,
                       std::unique_ptr<IDeviceConfigSource> config = nullptr);
  virtual ~CTavoDevice();
  CTavoDevice(const CTavoDevice&) = delete;
  CTavoDevice& operator=(const CTavoDevice&) = delete;

  int GetMode() const { return m_Mode; }
  const PelkDeviceList& GetDeviceList() const { return m_DeviceList; }

  // Mode 0.
  std::int32_t OpenPelk(const TCHAR* name, bool physicalCheck);
  std::int32_t ClosePelk();
  std::int32_t SendRequestOnePelk(const TCHAR* request, std::u16string& handle, std::int32_t& status);
  std::int32_t ReceiveResponseOnePelk(const std::u16string& handle, std::int32_t& status);
  std::int32_t SendAndReceiveOnePelk(const TCHAR* request);
  std::int32_t SendCommandPelk(const TCHAR* request);
  std::int32_t RebootPelk();
  std::int16_t GetTavoVersionPelk();
  std::u16string GetOSVersionPelk();
  std::int32_t TakeReceivedData(std::vector<std::u16string>& texts);

  // Mode 1.
  std::int32_t OpenNative(const TCHAR* name, std::uint16_t comPort, const TCHAR* settingsFile);
  std::int32_t CloseNative();
  std::int32_t SendAndReceiveOneNative(const TCHAR* request, nsKelvUtilities::CKelvIndexPointerMap* records);
  std::int32_t RebootNative();
  std::int32_t CheckLgwReturnLgwDebug(const nsKelvUtilities::TavoNetTelegramData* record, std::int32_t* value);
  std::int16_t GetTavoVersionNative();
  std::u16string GetOSVersionNative();
  std::int16_t GetCodepage();
  std::u16string GetDeviceNameNative();
  std::int32_t GetTavoVersionFromDevice();
  std::int32_t GetOSVersionFromDevice();
  std::int32_t GetCodepageFromDevice();

 private:
  nsKelvUtilities::CDebugLogger* m_pLogger;
  std::unique_ptr<IProxyDevice> m_pProxyDevice;
  std::unique_ptr<IDeviceConfigSource> m_pConfig;
  std::unique_ptr<nsKelvPelkDriver::CDevice> m_pDriverDevice;
  std::unique_ptr<CPelkDevices> m_pPelkDevices;
  PelkDeviceList m_DeviceList;
  int m_Mode;
};

}  // namespace nsSerimate

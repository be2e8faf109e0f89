// CDevice: one labelling machine or label printer reached directly over a COM port.
// It opens the line ("\\.\COM<n>"), carries native requests (hexadecimal item
// texts, see sequence.h) and parses each answer into command records, asks the
// device for its firmware version, operating-system version and code page, reboots
// it, and closes the line.
//
// After a failed exchange the port is closed while the open flag still reads open;
// the caller closes and opens the device again before its next request (until
// then every request fails with -15001 from the port).
//
// Every operation that changes the device takes the re-entrant "Device" lock
// (lock order "Device", "Sequence", "Serial"); the plain readers do not.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/codec/tavonet.h"
#include "kelv/containers/kelvindexpointermap.h"
#include "kelv/core/utilities.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "pelkdriver/pelk_codes.h"
#include "pelkdriver/sequence.h"

namespace nsKelvPelkDriver {

class CDevice {
 public:
  // The device's own requests (the addresses "00" "00" are replaced on the way out).
  static constexpr const TCHAR* kFirmwareRequest = u"90540000970C00017800";      // WT0C
  static constexpr const TCHAR* kOSVersionRequest = u"9054000077860001" u"3000";  // ST86
  static constexpr const TCHAR* kCodepageRequest = u"90770000010C0000";          // GW0C
  static constexpr const TCHAR* kRebootRequest = u"D0710000A00A";                // XX0A

  CDevice();
  CDevice(const CDevice&) = delete;
  CDevice& operator=(const CDevice&) = delete;
  virtual ~CDevice();

  std::int32_t Open(const TCHAR* deviceName, std::int16_t comPort, const TCHAR* settingsFile);
  std::int32_t Close();
  // One exchange; the answer's records go into `records` (the caller deletes each
  // with CTavoNet::DeleteTavoNetTelegramData).
  std::int32_t SendAndReceive(const TCHAR* request, nsKelvUtilities::CKelvIndexPointerMap* records);
  std::int32_t GetTavoVersionFromDevice();
  std::int32_t GetOSVersionFromDevice();
  std::int32_t GetCodepageFromDevice();
  // Opens the device without a settings file, sends the reboot request, closes.
  // Needs a closed device (-15002 otherwise, nothing sent).
  std::int32_t Reboot();
  // The return value an "LW01" record (or a non-empty "LW03" record) carries.
  std::int32_t CheckLgwReturnLgwDebug(const nsKelvUtilities::TavoNetTelegramData* record, std::int32_t* value);

  std::int32_t SetDeviceName(const TCHAR* name);
  std::u16string GetDeviceName();
  std::int32_t SetTavoVersion(const TCHAR* version);
  std::int32_t SetOSVersion(const TCHAR* version);

  std::int16_t GetComPort() const { return m_ComPort; }
  bool IsOpen() const { return m_IsOpen; }
  std::int16_t GetTavoVersion() const { return m_TavoVersion; }
  std::u16string GetOSVersion() const;
  std::int16_t GetCodepage() const { return m_Codepage; }
  // The link sequence (for its addresses).
  CSequence& GetSequence() { return *m_pSequence; }

 private:
  // Runs `request` in a fresh record map and hands each record to `apply`, then
  // deletes it.
  template <typename Apply>
  std::int32_t Query(const TCHAR* name, const TCHAR* request, const TCHAR* logFormat, Apply&& apply);
  std::int32_t OpenLocked(const TCHAR* deviceName, std::int16_t comPort, const TCHAR* settingsFile);
  std::int32_t CloseLocked();

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  std::unique_ptr<nsKelvUtilities::CTavoNet> m_pTavoNet;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  std::unique_ptr<CSequence> m_pSequence;
  std::u16string m_DeviceName;
  std::atomic<std::int16_t> m_ComPort{-1};
  std::atomic<bool> m_IsOpen{false};
  std::atomic<std::int16_t> m_TavoVersion{0};
  std::u16string m_OSVersion = u"---";
  std::atomic<std::int16_t> m_Codepage{-1};
};

}  // namespace nsKelvPelkDriver

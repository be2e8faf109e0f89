// The device worker thread: takes the dialog's commands from "WorkingDeviceQueue",
// keeps the values they carry and runs read, write, set password, reboot and the
// read-write test through the device wrapper, in the wrapper's mode (0: readable
// command lists through the outside communication server, 1: hexadecimal
// telegrams over the serial port). It reports on "ControllerQueue" with
// direction 0. The stop request is looked at between commands; the reboot's waits
// end early on it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/transfer_data.h"
#include "serimate_codes.h"
#include "kelv/sync/thread.h"
#include "threads/apartment_join.h"
#include "threads/worker_clock.h"

namespace nsSerimate {

class CWorkingDeviceThread : public nsKelvUtilities::CThread {
 public:
  // `clock` (not owned) times the reboot's waits; null uses the system clock.
  explicit CWorkingDeviceThread(const TCHAR* name, IWorkerClock* clock = nullptr);
  ~CWorkingDeviceThread() override;

  std::int32_t Init(TransferData* transfer);
  // Keeps the record and the wrapper's mode without starting the thread (Init
  // does this, then starts it); -10003 without a record or device.
  std::int32_t Attach(TransferData* transfer);
  // Leaves the object layer joined by Init (on the thread that called Init).
  std::int32_t Exit();
  DWORD Run() override;

  std::int32_t SendGuiEvent(const TCHAR* command, const std::u16string& text);
  std::int32_t SendGuiEvent(const TCHAR* command, std::int32_t number);
  void ClearData();

  std::int32_t GetDeviceConfiguration();
  std::int32_t SetDeviceConfiguration();
  std::int32_t GetPassword();
  std::int32_t SetPassword();
  std::int32_t Reboot();
  std::int32_t Test();
  // Handles one command as the loop does (also used by tests without the thread).
  std::int32_t HandleCommand(const std::u16string& command, const std::u16string& parameter);

 private:
  using Records = std::vector<nsKelvUtilities::TavoNetTelegramData>;

  // What a read takes from the device, whichever back end it goes through.
  struct ReadValues {
    std::u16string ip, subnet, gateway, bridge, systemId, busType, host, netconf, dns1, dns2;
  };

  std::int32_t GetDeviceConfigurationPelk(int& mode);
  std::int32_t GetDeviceConfigurationDriver(int& mode);
  std::int32_t SetDeviceConfigurationPelk(int& mode);
  std::int32_t SetDeviceConfigurationDriver(int& mode);
  std::int32_t GetPasswordPelk();
  std::int32_t GetPasswordDriver();
  std::int32_t SetPasswordPelk();
  std::int32_t SetPasswordDriver();
  std::int32_t RebootPelk();
  std::int32_t RebootDriver();

  std::int32_t OpenDriver();
  // One serial exchange; the answer records are copied out and the received ones deleted.
  std::int32_t ExchangeNative(const std::u16string& request, Records& records);
  // One server exchange; the answers' texts are collected.
  std::int32_t ExchangePelk(const std::u16string& request, std::vector<std::u16string>& answers);
  // One server exchange for one value: the field after the one holding `code`
  // is posted to the dialog as `command`.
  std::int32_t PostOnePelk(const std::u16string& request, std::u16string_view code, const TCHAR* command);
  // Sets `result` from an LW01/LW03 record.
  void CheckReturn(const nsKelvUtilities::TavoNetTelegramData& record, std::int32_t& result);
  // The write's values as hex digits; false when one is not a number of its range.
  bool WriteValuesValid();
  std::u16string Hex(const std::u16string& decimal, std::uint8_t width);
  int ModeOfNetConf(const std::u16string& netconf, int otherwise);
  // Posts the addresses, bus type, bridge and system id read to the dialog.
  void PostAddresses(const ReadValues& values);
  // Posts host name, network configuration and name servers; returns the mode
  // the network configuration chooses (`mode` where it names none).
  int PostNetwork(const ReadValues& values, int mode);
  // Ends a read once the device is closed: a failure clears the dialog and
  // leaves mode 0; a success that chose no mode ends in mode 3.
  std::int32_t EndRead(std::int32_t result, int& mode);
  void Marquee(bool on);

  TransferData* m_pTransferData = nullptr;
  IWorkerClock* m_pClock;
  std::unique_ptr<IWorkerClock> m_pOwnClock;
  std::u16string m_ComPort, m_DeviceName, m_NewPassword, m_ConfigFile;
  std::u16string m_Ip, m_Subnet, m_Gateway, m_HostName, m_SystemBus, m_Bridge, m_SystemId, m_SbusType, m_NetConf,
      m_Dns1, m_Dns2;
  std::int32_t m_Random = 0;
  int m_Mode = 1;
  CApartmentJoin m_Apartment;
};

}  // namespace nsSerimate

// CSerimateDlg: the device set-up program's main dialog. The user picks the
// device's COM port (or, with the server back end, the device), reads its
// network and system-bus settings into the fields, edits them, writes them
// back, reboots the device and sets its service password.
//
// The dialog never talks to a device: each button turns the fields into command
// texts for the controller (direction "to a worker"), and the answers come back
// as GuiEventData records that the controller posts to this dialog (message
// 0x0401): field values, user-interface modes, progress-bar commands and result
// codes. The dialog owns what the threads share through TransferData; it starts
// the controller when it opens and stops it before anything shared goes.
//
// Thread contract: everything runs on the dialog thread, except the two
// IGuiWindow calls, which the controller thread makes. A record posted and not
// yet applied when the dialog goes is freed by the destructor.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/settings_file.h"
#include "commands/command_data_element.h"
#include "commands/transfer_data.h"
#include "device/tavo_device.h"
#include "kelv/log/kelvtrace.h"
#include "platform/ui/dialog.h"
#include "threads/controller.h"
#include "threads/worker_clock.h"

namespace nsSerimate {

class CSerimateDlg : public platform::ui::Dialog, public IGuiWindow {
 public:
  // The timer that moves the bar while it shows the marquee.
  static constexpr int kMarqueeTimer = 1;
  static constexpr unsigned kMarqueeIntervalMs = 20;

  // Makes the device wrapper for a device mode (0 server, 1 serial).
  using DeviceFactory = std::function<std::unique_ptr<CTavoDevice>(int mode)>;

  // `modulePath` is the program's own path (see PathsOfModule); the settings and
  // log files lie beside it. `clock` (not owned, may be null) times the worker's waits.
  CSerimateDlg(platform::ui::Ui& ui, const DeviceFactory& makeDevice, const std::string& modulePath,
               IWorkerClock* clock = nullptr);
  ~CSerimateDlg() override;

  bool on_init_dialog() override;

  // IGuiWindow, called by the controller thread.
  bool IsWindow() override;
  bool PostGuiEvent(std::uint32_t message, std::unique_ptr<GuiEventData>& record) override;

  // The settings file.
  std::string GetLanguageFromFile();
  std::int32_t GetComPortFromFile();
  std::string GetDriverFromFile();
  std::int32_t GetLogLevelFromFile();
  std::int32_t GetLogTypeFromFile();
  void SetComPortToFile(std::int32_t index);
  void SetLanguageToFile(const std::string& language);

  const ProgramPaths& Paths() const { return m_Paths; }
  const std::string& GetCurrentLanguage() const { return m_CurrentLanguage; }
  void SetCurrentLanguage(const std::string& language) { m_CurrentLanguage = language; }
  bool IsGerman() const;
  int GetDeviceMode() const { return m_DeviceMode; }
  bool Marquee() const { return m_Marquee; }
  // How many records of `command` (letter case ignored) the dialog has applied.
  int Applied(const std::string& command) const;

  void SetUserInterface(int mode);
  void SetControlLanguageText();
  std::string GetErrorText(std::int32_t code);
  void DisplayMessage(std::int32_t code, bool reset);
  void ClearData();

  void OnBnClickedButtonLanguage();
  void OnBnClickedOk();
  void OnBnClickedButtonHelp();
  void OnBnClickedButtonReadFromDevice();
  void OnBnClickedButtonWriteToDevice();
  void OnBnClickedButtonReboot();
  void OnBnClickedButtonSetPasswd();
  void OnBnClickedButtonTest();
  void OnCbnSelchangeComboNetConf();
  // Applies one record and frees it; null is ignored.
  void OnMessageGui(GuiEventData* record);

 protected:
  // Hands one command to the controller with the direction "to a worker".
  virtual std::int32_t SendControlEvent(const std::u16string& command, const std::u16string* parameter);

 private:
  std::int16_t Firmware();
  void ApplyCommand(const std::u16string& command, const std::u16string* parameter);
  void SendText(const TCHAR* command, const std::string& text);
  void SendNumber(const TCHAR* command, std::int64_t number);
  void FillFixedLists();
  void FillPortList();
  void StepProgress();

  ProgramPaths m_Paths;
  std::string m_CurrentLanguage = "english";
  std::string m_LanguageFromFile;
  std::string m_Driver;
  int m_DeviceMode = kModeSerial;
  bool m_ComJoined = false;
  bool m_Marquee = false;
  std::atomic<bool> m_Closing{false};
  std::map<std::string, int> m_Applied;

  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CUtilities> m_pUtilities;
  std::unique_ptr<CTavoBController> m_pController;
  std::unique_ptr<nsKelvUtilities::CTavoNet> m_pTavoNet;
  std::unique_ptr<nsKelvUtilities::CCrypt> m_pCrypt;
  std::unique_ptr<nsKelvUtilities::CKelvTrace> m_pTrace;
  std::unique_ptr<CTavoDevice> m_pDevice;
  TransferData m_TransferData;
};

}  // namespace nsSerimate

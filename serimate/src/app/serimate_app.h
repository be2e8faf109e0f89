// CSerimateApp: the device set-up program's application. It shows the main
// dialog modally and ends when the dialog closes; the dialog's construction and
// destruction do the settings and logging steps.
#pragma once
#include <string>

#include "dialogs/serimate_dlg.h"
#include "platform/ui/ui.h"

namespace nsSerimate {

class CSerimateApp {
 public:
  CSerimateApp(platform::ui::Ui& ui, CSerimateDlg::DeviceFactory makeDevice, std::string modulePath)
      : m_Ui(ui), m_MakeDevice(std::move(makeDevice)), m_ModulePath(std::move(modulePath)) {}

  // Runs the main dialog to its end; false, so that no message loop follows.
  bool InitInstance();

 private:
  platform::ui::Ui& m_Ui;
  CSerimateDlg::DeviceFactory m_MakeDevice;
  std::string m_ModulePath;
};

}  // namespace nsSerimate

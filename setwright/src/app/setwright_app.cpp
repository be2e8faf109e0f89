/*
 * Runs the tool from the command line to an exit code. InitInstance takes the lock, then loops
 * over a mode: the name dialog can lead to the port dialog, and that one back to the name dialog,
 * while deletion runs once. The chosen name, device type and new-port mark are kept in locals
 * between rounds.
 */
#include "app/setwright_app.h"

#include "app/cmd_line_info.h"
#include "dialogs/choose_name_dlg.h"
#include "dialogs/resources.h"
#include "dialogs/setwright_dlg.h"
#include "ini/lumo_drv_ini_mgr.h"
#include "platform/named_mutex.h"
#include "platform/ui/window_titles.h"
#include "trimpanel_shared/language_texts.h"

bool CSetwrightApp::InitInstance(const std::vector<std::string>& args) {
  // Stands for the paths that set nothing later: another instance running, a reserved name or no
  // known option.
  m_exitCode = 1;
  CSetwrightCmdLineInfo cmd;
  cmd.ParseCommandLine(args);
  std::string portName = cmd.m_portName;
  std::string title = setwright::Text(setwright::TXT_TITLE) + " " + portName;

  platform::NamedMutex lock;
  bool existed = false;
  lock.create("OrvantaSetwright " + portName, true, &existed);
  if (existed) {
    // The port dialog gets this same title as its window title, which is what makes the search
    // find it.
    if (auto window = platform::ui::find_window(title)) platform::ui::set_foreground_window(*window);
    return false;
  }

  int mode = cmd.m_mode;
  int deviceType = DEVICE_TYPE_NONE;
  bool newPort = false;
  for (bool again = true; again;) {
    again = false;
    switch (mode) {
      case MODE_ADD: {
        CLumoDrvChooseNameDlg dlg(ui_);
        int result = dlg.do_modal();
        if (result == platform::ui::IDOK_BUTTON) {
          portName = dlg.m_portName;
          // The title must follow the new name, since it was built from the command line's.
          title = setwright::Text(setwright::TXT_TITLE) + " " + portName;
          deviceType = dlg.m_deviceType;
          newPort = true;
          mode = MODE_CONFIG;
          again = true;
        } else if (result == platform::ui::IDCANCEL_BUTTON) {
          m_exitCode = 0;
        }
        break;
      }
      case MODE_CONFIG: {
        // The servers' own sections are never ports: a port dialog for one of
        // them would write port keys into the servers' settings.
        if (IsReservedSectionName(portName)) break;
        CSetwrightDlg dlg(ui_, m_security);
        dlg.m_windowTitle = title;
        dlg.m_portName = portName;
        dlg.m_deviceType = deviceType;
        dlg.m_newPort = newPort;
        int result = dlg.do_modal();
        if (result == platform::ui::IDOK_BUTTON) {
          m_exitCode = 1;
        } else if (result == platform::ui::IDCANCEL_BUTTON) {
          m_exitCode = 0;
        } else {
          // Any result other than OK or Cancel goes back to choosing a name.
          mode = MODE_ADD;
          again = true;
        }
        break;
      }
      case MODE_DELETE: {
        CLumoDrvIniMgr mgr;
        std::string unwritten;
        // A port that does not exist skips the removal, and the box appears only when the removal
        // fails and names a file.
        if (mgr.PortExists(portName) && !mgr.RemovePortSection(portName, &unwritten) && !unwritten.empty()) {
          // The device file is left as it was; say so rather than end as if
          // the port were gone.
          ui_.message_box(nullptr, "The file \"" + unwritten + "\" could not be written.", "Setwright",
                          platform::MB_OK | platform::MB_ICONERROR);
        }
        m_exitCode = 1;
        break;
      }
      default: break;
    }
  }
  lock.close();
  return false;
}

int CSetwrightApp::ExitInstance() {
  FreeLanguageTexts();
  return m_exitCode;
}

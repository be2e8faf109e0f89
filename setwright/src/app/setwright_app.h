// The port tool's application: reads the command line, takes the per-port lock,
// runs the port-name and port dialogs or the deletion the option asks for, and
// ends with the exit code that tells the caller whether the user confirmed (1)
// or cancelled (0).
//
// The lock is the named mutex "OrvantaSetwright " + the port name of the command
// line; while another instance holds it, this one asks that instance's port
// dialog (found by its title) to come to the front and ends with 1.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "trimpanel_shared/security_mgr.h"

class CSetwrightDlg;

class CSetwrightApp {
 public:
  explicit CSetwrightApp(platform::ui::Ui& ui) : ui_(ui) {}

  // Runs everything; false, so that no message loop follows.
  bool InitInstance(const std::vector<std::string>& args);
  // Frees the language texts and answers the exit code.
  int ExitInstance();

  int m_exitCode = 1;
  CLumoSecurityMgr m_security;

 private:
  platform::ui::Ui& ui_;
};

// The port dialog: which interface a port is reached through (serial line,
// TCP/IP, Profibus card or USB) with that interface's settings, and whether the
// server keeps a communication trace for it. It offers only the interfaces the
// device type, the operating system and the access level allow, loads the port
// when it opens and writes it on OK. Ends with OK (1, written), Cancel (2) or
// Back (4).
#pragma once
#include <string>

#include "ini/lumo_drv_ini_mgr.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_titles.h"
#include "trimpanel_shared/num_edit.h"
#include "trimpanel_shared/security_mgr.h"

// The interfaces, as the index of the radio group.
inline constexpr int IFACE_SERIAL = 0;
inline constexpr int IFACE_TCPIP = 1;
inline constexpr int IFACE_PROFIBUS = 2;
inline constexpr int IFACE_USB = 3;

// Interface mask bits.
inline constexpr int MASK_SERIAL = 1;
inline constexpr int MASK_USB = 2;
inline constexpr int MASK_TCPIP = 4;
inline constexpr int MASK_PROFIBUS = 8;

// The interfaces a port may use: none at access level 0; no Profibus from
// version 6 on, no USB on NT 4; then by device type (0 all, 1 serial and USB,
// 2 serial and TCP/IP, any other none).
int InterfaceMask(int deviceType, int accessLevel);

class CSetwrightDlg : public platform::ui::Dialog {
 public:
  CSetwrightDlg(platform::ui::Ui& ui, const CLumoSecurityMgr& security);

  bool on_init_dialog() override;
  void on_ok() override;

  // Set by the application before the dialog opens.
  std::string m_portName = "???";
  std::string m_windowTitle;
  int m_deviceType = DEVICE_TYPE_NONE;
  bool m_newPort = false;

  int m_interface = IFACE_SERIAL;
  int m_loadedBaudrate = 0;
  std::string m_noticeText;

  // The window's title is published while the dialog is up, so a second start
  // for the same port can find it and ask it to the front; this takes the
  // requests that came (true when one came within `ms`).
  bool WaitRaiseRequest(unsigned ms) { return title_.wait_raise_request(ms); }
  // Raise requests brought to the front so far (on a screen, by the dialog's timer).
  int m_raised = 0;

  void LoadPortSettings(int deviceType);
  void SavePortSettings(int deviceType);
  void EnableInterfaceGroups();

 private:
  void OnInterfaceChange() { EnableInterfaceGroups(); }
  void OnHeskIcon();
  void OnBack() { end_dialog(4); }
  void OnRaiseTimer();
  int CheckedInterface() const;
  void ShowInterface(int iface);
  int RadioOf(int iface) const;

  const CLumoSecurityMgr& security_;
  CNumEdit recvPort_, card_, pbAddress_, usbAddress_;
  CNumSpin recvPortSpin_, cardSpin_, pbAddressSpin_, usbAddressSpin_;
  platform::ui::TopLevelTitle title_;
};

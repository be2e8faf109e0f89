// The port dialog: interface mask, control groups, the notice icon, and the
// mapping between the controls and the port's keys.
#include "dialogs/setwright_dlg.h"

#include <cstdio>
#include <cstdlib>

#include "dialogs/resources.h"
#include "ini/port_record.h"
#include "platform/registry.h"
#include "shared/os_checks.h"

using namespace setwright;
using platform::ui::EventKind;

namespace {

// How often a dialog on a screen looks for requests to come to the front.
constexpr int kRaiseTimer = 1;
// Requests are polled four times a second, so the window comes forward about a quarter of a second
// after a request at the latest, as long as the timer is served on time.
constexpr unsigned kRaiseTimerMs = 250;

const int kSerialControls[] = {IDC_GROUP_SERIAL, IDC_COM_LABEL, IDC_COM_LIST, IDC_BAUD_LABEL, IDC_BAUD_LIST};
const int kTcpControls[] = {IDC_GROUP_TCPIP,     IDC_IP_LABEL,  IDC_IP_ADDRESS,
                            IDC_RECV_PORT_LABEL, IDC_RECV_PORT, IDC_RECV_PORT_SPIN};
const int kProfibusControls[] = {IDC_GROUP_PROFIBUS, IDC_PB_ADDRESS_LABEL, IDC_PB_ADDRESS, IDC_PB_ADDRESS_SPIN,
                                 IDC_CARD_LABEL,     IDC_CARD,             IDC_CARD_SPIN};
// The address edit and its spin control are left out on purpose: they depend on the device type as
// well, so EnableInterfaceGroups and on_init_dialog handle them separately.
const int kUsbControls[] = {IDC_GROUP_USB, IDC_USB_ADDRESS_LABEL, IDC_RESET_ASSOCIATION};

// The notice key of the outside communication server: only its presence counts.
bool HeskInstalled() {
  // The second path names the 32-bit registry branch directly, so a 64-bit process also finds a
  // key written by a 32-bit installer.
  for (const char* key : {"SOFTWARE\\ORVANTA\\HESK", "SOFTWARE\\Wow6432Node\\Orvanta\\HESK"}) {
    HKEY h = nullptr;
    if (platform::reg_open_key(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) == ERROR_SUCCESS) {
      platform::reg_close_key(h);
      return true;
    }
  }
  return false;
}

}  // namespace

// Starts from all allowed bits and only ever removes some. For example, a compact printer at
// access level 1 on version 6 starts with 15, loses Profibus (8) to give 7, and keeps 7 & 3 = 3,
// serial and USB. A labelling machine there gets 7 & 5 = 5, serial and TCP/IP.
int InterfaceMask(int deviceType, int accessLevel) {
  int mask = accessLevel == 0 ? 0 : (MASK_SERIAL | MASK_USB | MASK_TCPIP | MASK_PROFIBUS);
  if (IsWindows6OrLater()) mask &= ~MASK_PROFIBUS;
  if (IsWindowsNT4()) mask &= ~MASK_USB;
  switch (deviceType) {
    case DEVICE_TYPE_LUMO: return mask;
    case DEVICE_TYPE_LUMO58: return mask & (MASK_SERIAL | MASK_USB);
    case DEVICE_TYPE_MIREX: return mask & (MASK_SERIAL | MASK_TCPIP);
    default: return 0;
  }
}

// Only registers the event handlers; the controls are filled in on_init_dialog. The security
// object is held by reference, so it must outlive the dialog.
CSetwrightDlg::CSetwrightDlg(platform::ui::Ui& ui, const CLumoSecurityMgr& security)
    : Dialog(ui, IDD_SETWRIGHT_DIALOG), security_(security) {
  for (int radio : {IDC_RADIO_SERIAL, IDC_RADIO_TCPIP, IDC_RADIO_PROFIBUS, IDC_RADIO_USB})
    on(EventKind::Click, radio, [this] { OnInterfaceChange(); });
  on(EventKind::Click, IDC_HESK_ICON, [this] { OnHeskIcon(); });
  on(EventKind::Click, IDC_BACK, [this] { OnBack(); });
  on(EventKind::Timer, kRaiseTimer, [this] { OnRaiseTimer(); });
}

// Requests that arrived since the last tick are handled together: m_raised goes up by one however
// many there were.
void CSetwrightDlg::OnRaiseTimer() {
  if (title_.take_raise_requests() == 0) return;
  ++m_raised;
  ui().bring_to_front(*this);
}

// The array order must match the IFACE_ constants. The index is not checked, so callers must pass
// 0 to 3.
int CSetwrightDlg::RadioOf(int iface) const {
  const int radios[] = {IDC_RADIO_SERIAL, IDC_RADIO_TCPIP, IDC_RADIO_PROFIBUS, IDC_RADIO_USB};
  return radios[iface];
}

// With no radio checked, as when the dialog has just been created, the answer is serial.
int CSetwrightDlg::CheckedInterface() const {
  for (int i = IFACE_SERIAL; i <= IFACE_USB; ++i)
    if (check(RadioOf(i)) == 1) return i;
  return IFACE_SERIAL;
}

// Clears the other radios explicitly, so exactly one is checked afterwards and CheckedInterface
// gives back the same value.
void CSetwrightDlg::ShowInterface(int iface) {
  for (int i = IFACE_SERIAL; i <= IFACE_USB; ++i) set_check(RadioOf(i), i == iface ? 1 : 0);
}

// The order matters. The radios are enabled from the mask first, because the show calls and
// EnableInterfaceGroups read that state back. The number fields must be attached and both lists
// filled before LoadPortSettings sets values and selections in them.
bool CSetwrightDlg::on_init_dialog() {
  // The device files are searched only when the application gave no type. A name found in neither
  // file keeps DEVICE_TYPE_NONE, which makes the mask 0 and disables all four radios.
  if (m_deviceType == DEVICE_TYPE_NONE) m_deviceType = CLumoDrvIniMgr().GetPortDeviceType(m_portName);
  const int mask = InterfaceMask(m_deviceType, security_.m_nLevel);
  enable(IDC_RADIO_SERIAL, mask & MASK_SERIAL);
  enable(IDC_RADIO_USB, mask & MASK_USB);
  enable(IDC_RADIO_TCPIP, mask & MASK_TCPIP);
  enable(IDC_RADIO_PROFIBUS, mask & MASK_PROFIBUS);

  if (*kAboutBoxEntry) {
    append_window_menu(0, "");
    append_window_menu(IDM_ABOUTBOX, kAboutBoxEntry);
  }
  set_caption(m_windowTitle);
  const std::pair<int, PanelText> texts[] = {
      {IDC_GROUP_SERIAL, TXT_SERIAL},
      {IDC_COM_LABEL, TXT_COM},
      {IDC_BAUD_LABEL, TXT_BAUD},
      {IDC_GROUP_TCPIP, TXT_TCPIP},
      {IDC_IP_LABEL, TXT_IP_ADDRESS},
      {IDC_RECV_PORT_LABEL, TXT_RECV_PORT},
      {IDC_GROUP_PROFIBUS, TXT_PROFIBUS},
      {IDC_CARD_LABEL, TXT_CARD},
      {IDC_PB_ADDRESS_LABEL, TXT_PB_ADDRESS},
      {IDC_GROUP_USB, TXT_USB},
      {IDC_RESET_ASSOCIATION, TXT_RESET_ASSOCIATION},
      {IDC_USB_ADDRESS_LABEL, TXT_USB_ADDRESS},
      {IDC_COM_LOG, TXT_COM_LOG},
      {IDC_BACK, TXT_BACK},
      {platform::ui::IDOK_BUTTON, TXT_OK},
      {platform::ui::IDCANCEL_BUTTON, TXT_CANCEL},
  };
  for (const auto& [id, text] : texts) set_text(id, Text(text));
  enable(IDC_RESET_ASSOCIATION, true);

  // Interfaces the port cannot use are hidden, not just greyed. The serial group is the exception:
  // it stays visible, because serial is the fallback everywhere in this dialog.
  const bool tcp = enabled(IDC_RADIO_TCPIP);
  for (int id : kTcpControls) show(id, tcp);
  show(IDC_RADIO_TCPIP, tcp);
  const bool profibus = enabled(IDC_RADIO_PROFIBUS) && !IsWindows6OrLater();
  for (int id : kProfibusControls) show(id, profibus);
  show(IDC_RADIO_PROFIBUS, profibus);
  const bool usb = enabled(IDC_RADIO_USB);
  for (int id : kUsbControls) show(id, usb);
  for (int id : {IDC_RADIO_USB, IDC_USB_ADDRESS, IDC_USB_ADDRESS_SPIN}) show(id, usb);
  show(IDC_BACK, m_newPort);

  // One row per number field, with the control ids and the allowed range. Adding a field means
  // adding a row here as well as its edit and spin members.
  struct Field {
    CNumEdit& edit;
    CNumSpin& spin;
    int id, spinId;
    double lo, hi;
  } fields[] = {
      {recvPort_, recvPortSpin_, IDC_RECV_PORT, IDC_RECV_PORT_SPIN, 1024, 32000},
      {card_, cardSpin_, IDC_CARD, IDC_CARD_SPIN, 1, 8},
      {pbAddress_, pbAddressSpin_, IDC_PB_ADDRESS, IDC_PB_ADDRESS_SPIN, 1, 32},
      {usbAddress_, usbAddressSpin_, IDC_USB_ADDRESS, IDC_USB_ADDRESS_SPIN, 1, 32},
  };
  for (Field& f : fields) {
    f.edit.Attach(*this, f.id);
    f.edit.SetDecimals(0);
    f.edit.SetRange(f.lo, f.hi);
    f.edit.SetStep(1);
    // The spin control is given the edit it drives, so the edit is attached and configured first.
    f.spin.Attach(*this, f.spinId, f.edit);
  }

  reset_content(IDC_COM_LIST);
  // Entry n sits at list index n - 1; SavePortSettings relies on this when it turns the index back
  // into a port number.
  for (int n = 1; n <= 16; ++n) add_string(IDC_COM_LIST, "COM " + std::to_string(n));
  reset_content(IDC_BAUD_LIST);
  // The compact printer is offered fewer rates. A stored 19200 therefore matches no entry there,
  // and the list is left without a selection.
  const bool compact = m_deviceType == DEVICE_TYPE_LUMO58;
  for (const char* rate : compact ? std::vector<const char*>{"9600", "57600", "115200"}
                                  : std::vector<const char*>{"9600", "19200", "38400", "57600", "115200"})
    add_string(IDC_BAUD_LIST, rate);

  EnableInterfaceGroups();
  LoadPortSettings(m_deviceType);
  title_.publish(m_windowTitle);
  set_timer(kRaiseTimer, kRaiseTimerMs);
  return true;
}

// Takes the checked radio as the truth and brings m_interface and the state of every group in line
// with it. It runs on each radio click and at the end of LoadPortSettings.
void CSetwrightDlg::EnableInterfaceGroups() {
  m_interface = CheckedInterface();
  // A choice whose radio is disabled falls back to serial; a TCP/IP port opened as a compact
  // printer is an example. Serial itself is not tested, since nothing is left to fall back to; if
  // its radio is disabled too, active() is false for every group and all of them are grey.
  if (m_interface != IFACE_SERIAL && !enabled(RadioOf(m_interface))) {
    m_interface = IFACE_SERIAL;
    ShowInterface(m_interface);
  }
  auto active = [&](int iface) {
    return m_interface == iface && enabled(RadioOf(iface)) && security_.m_nLevel != 0;
  };
  for (int id : kSerialControls) enable(id, active(IFACE_SERIAL));
  for (int id : kTcpControls) enable(id, active(IFACE_TCPIP));
  for (int id : kProfibusControls) enable(id, active(IFACE_PROFIBUS));
  for (int id : kUsbControls) enable(id, active(IFACE_USB));
  const bool usbAddress = active(IFACE_USB) && m_deviceType != DEVICE_TYPE_LUMO58;
  enable(IDC_USB_ADDRESS, usbAddress);
  enable(IDC_USB_ADDRESS_SPIN, usbAddress);

  // The registry is read again on every call, so a server installed while the dialog is open is
  // noticed at the next radio click.
  if (HeskInstalled() && active(IFACE_TCPIP)) {
    m_noticeText = Text(TXT_HESK_NOTICE);
    enable(IDC_HESK_ICON, true);
    show(IDC_HESK_ICON, true);
  } else {
    enable(IDC_HESK_ICON, false);
    show(IDC_HESK_ICON, false);
  }
}

void CSetwrightDlg::OnHeskIcon() {
  if (!m_noticeText.empty()) message_box(m_noticeText, m_portName, platform::MB_OK | platform::MB_ICONWARNING);
}

// Copies the stored record into the controls, then picks the interface. The record has a single
// number, nummer, which fills both the Profibus address and the COM selection; the interface
// decides which of the two it means.
void CSetwrightDlg::LoadPortSettings(int deviceType) {
  CLumoDrvIniMgr mgr;
  const PortRecord r = ReadPortRecord(mgr, m_portName, deviceType);
  pbAddress_.SetValue(r.nummer);
  card_.SetValue(r.karte);
  recvPort_.SetValue(r.empfPort);
  usbAddress_.SetValue(r.id);
  set_check(IDC_COM_LOG, r.aedvsave > 0 ? 1 : 0);
  switch (r.typ) {
    case TYP_PROFIBUS: m_interface = IFACE_PROFIBUS; break;
    case TYP_TCPIP: m_interface = IFACE_TCPIP; break;
    case TYP_USB: m_interface = IFACE_USB; break;
    default: m_interface = IFACE_SERIAL; break;
  }
  // A stored number outside COM 1 to 16 matches nothing, and the selection is cleared so that no
  // wrong port appears chosen.
  if (select_string(IDC_COM_LIST, "COM " + std::to_string(r.nummer)) < 0) set_cur_sel(IDC_COM_LIST, -1);
  if (select_string(IDC_BAUD_LIST, std::to_string(r.baudrate)) < 0) set_cur_sel(IDC_BAUD_LIST, -1);
  // Kept for SavePortSettings, which compares against it and falls back to it when no rate is
  // selected.
  m_loadedBaudrate = r.baudrate;
  int ip[4];
  // All four parts must be readable, otherwise the field is left empty. The mask keeps each part
  // within one byte, so 300 would appear as 44.
  if (std::sscanf(r.ipAddr.c_str(), "%d.%d.%d.%d", &ip[0], &ip[1], &ip[2], &ip[3]) == 4) {
    set_text(IDC_IP_ADDRESS, std::to_string(ip[0] & 0xFF) + "." + std::to_string(ip[1] & 0xFF) + "." +
                                 std::to_string(ip[2] & 0xFF) + "." + std::to_string(ip[3] & 0xFF));
  } else {
    set_text(IDC_IP_ADDRESS, "");
  }
  if (m_interface == IFACE_USB && IsWindowsNT4()) m_interface = IFACE_SERIAL;
  // The radio has to be set first, because EnableInterfaceGroups reads the interface back from the
  // radios and would overwrite m_interface.
  ShowInterface(m_interface);
  EnableInterfaceGroups();
}

// The address control's four fields; an empty or unreadable field counts 0.
static std::string AddressText(const std::string& text) {
  int ip[4] = {0, 0, 0, 0};
  std::sscanf(text.c_str(), "%d.%d.%d.%d", &ip[0], &ip[1], &ip[2], &ip[3]);
  return std::to_string(ip[0] & 0xFF) + "." + std::to_string(ip[1] & 0xFF) + "." + std::to_string(ip[2] & 0xFF) +
         "." + std::to_string(ip[3] & 0xFF);
}

void CSetwrightDlg::SavePortSettings(int deviceType) {
  m_interface = CheckedInterface();
  PortRecord r;
  // Index 0 is COM 1, and no selection (-1) gives 0. For Profibus and USB the switch below
  // replaces this number.
  r.nummer = cur_sel(IDC_COM_LIST) + 1;
  // A rate the list does not offer (none selected) is kept as loaded.
  const int baudSel = cur_sel(IDC_BAUD_LIST);
  r.baudrate = baudSel < 0 ? m_loadedBaudrate : std::atoi(item_text(IDC_BAUD_LIST, baudSel).c_str());
  // The message only informs: it has just an OK button, and saving continues afterwards. A rate
  // kept for lack of a selection equals the loaded one, so it brings up no message.
  if (r.baudrate != m_loadedBaudrate) {
    message_box(Text(TXT_BAUD_CHANGED), Text(TXT_BAUD_CHANGED_CAPTION),
                platform::MB_OK | platform::MB_ICONWARNING);
  }
  r.ipAddr = AddressText(text(IDC_IP_ADDRESS));
  const int pbAddress = static_cast<int>(pbAddress_.GetValue());
  switch (m_interface) {
    case IFACE_TCPIP: r.typ = TYP_TCPIP; break;
    case IFACE_PROFIBUS:
      r.typ = TYP_PROFIBUS;
      // Profibus keeps its address in the same number that holds the COM port for a serial line.
      r.nummer = pbAddress;
      break;
    case IFACE_USB:
      r.typ = TYP_USB;
      r.nummer = 1;
      break;
    default: r.typ = TYP_SERIAL; break;
  }
  r.id = m_interface == IFACE_USB ? 1 : pbAddress;
  r.karte = static_cast<int>(card_.GetValue());
  r.empfPort = static_cast<int>(recvPort_.GetValue());
  r.aedvsave = check(IDC_COM_LOG) == 1 ? 1 : 0;
  r.resetHardwareId = check(IDC_RESET_ASSOCIATION) == 1;
  CLumoDrvIniMgr mgr;
  WritePortRecord(mgr, m_portName, deviceType, r);
}

// The record is written before the dialog ends, so it is on file by the time the caller sees OK.
// Back ends the dialog without coming through here and writes nothing.
void CSetwrightDlg::on_ok() {
  SavePortSettings(m_deviceType);
  end_dialog(platform::ui::IDOK_BUTTON);
}

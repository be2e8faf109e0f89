// The main dialog's user-interface modes and the clearing of its device fields.
//
//   mode 0  idle (after start and after any failure): only the port list and Read
//   mode 2  busy while the device worker runs an operation: everything off
//   mode 3  after a read on older firmware; 4, 5, 6 follow the network
//           configuration (fixed addresses only, fixed + DNS, DHCP + DNS)
//
// Some fields need firmware 13.00 (1300) or 9.00 (900); the firmware number is
// the device wrapper's, read afresh on every call.
#include "dialogs/ip_address_text.h"
#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"

namespace nsSerimate {

using namespace res;

namespace {

enum Cell { Keep, On, Off, Fw1300, Fw900 };

struct Row {
  std::initializer_list<int> ids;
  Cell cells[6];  // modes 0, 2, 3, 4, 5, 6
};

const Row kRows[] = {
    {{IDC_PORT, IDC_READ}, {On, Off, On, On, On, On}},
    {{IDC_WRITE, IDC_REBOOT, IDC_SET_PASSWORD}, {Off, Off, On, On, On, On}},
    {{IDC_ADDRESS, IDC_SUBNET, IDC_GATEWAY}, {Off, Off, On, On, On, Off}},
    {{IDC_HOST_NAME}, {Off, Off, Fw1300, Off, Off, Fw1300}},
    {{IDC_NET_CONF}, {Keep, Off, Fw1300, Fw1300, Fw1300, Fw1300}},
    {{IDC_DNS1, IDC_DNS2}, {Off, Off, Fw1300, Off, Fw1300, Off}},
    {{IDC_BUS_ADDRESS}, {Off, Off, On, On, On, On}},
    {{IDC_BRIDGE, IDC_SYSTEM_ID, IDC_BUS_TYPE}, {Off, Off, Fw900, Fw900, Fw900, Fw900}},
    {{IDC_MAC}, {Off, Off, Fw900, On, On, On}},
    {{IDC_MODE_LEVEL, IDC_PASSWORD}, {Off, Off, On, On, On, On}},
};

int Column(int mode) {
  switch (mode) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return -1;
  }
}

}  // namespace

std::int16_t CSerimateDlg::Firmware() {
  if (!m_pDevice) return 0;
  return m_DeviceMode == kModeServer ? m_pDevice->GetTavoVersionPelk() : m_pDevice->GetTavoVersionNative();
}

void CSerimateDlg::SetUserInterface(int mode) {
  WaitCursor wait(*this);
  enable(IDC_TEST, false);
  show(IDC_TEST, false);
  const int column = Column(mode);
  if (column < 0) return;
  const std::int16_t firmware = Firmware();
  for (const Row& row : kRows) {
    const Cell cell = row.cells[column];
    if (cell == Keep) continue;
    const bool on = cell == On || (cell == Fw1300 && firmware >= 1300) || (cell == Fw900 && firmware >= 900);
    for (int id : row.ids) enable(id, on);
  }
  if (mode == 0) {
    set_cur_sel(IDC_BUS_ADDRESS, 0);
    set_text(IDC_BRIDGE, "0");
    set_text(IDC_SYSTEM_ID, "0");
    set_cur_sel(IDC_BUS_TYPE, 0);
    set_text(IDC_MAC, "");
    set_cur_sel(IDC_MODE_LEVEL, 0);
    set_text(IDC_PASSWORD, "");
  }
}

void CSerimateDlg::ClearData() {
  for (int id : {IDC_ADDRESS, IDC_SUBNET, IDC_GATEWAY}) set_text(id, IpAddressText(0));
  set_cur_sel(IDC_BUS_TYPE, 0);
  set_cur_sel(IDC_BUS_ADDRESS, 0);
  set_text(IDC_BRIDGE, "0");
  set_text(IDC_SYSTEM_ID, "0");
  set_text(IDC_MAC, "");
}

}  // namespace nsSerimate

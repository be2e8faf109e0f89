// The port-name dialog. A name is refused when the device files could not take
// it as a section of its own, and when a port of that name exists. The
// existence check ignores letter case, as the device files' readers do: a new
// "LUMO PORT 1" beside "Lumo Port 1" would otherwise be written into that port.
#include "dialogs/choose_name_dlg.h"

#include <cstring>

#include "dialogs/resources.h"
#include "ini/lumo_drv_ini_mgr.h"

using namespace setwright;
using platform::ui::EventKind;

namespace {
constexpr char kRefused[] = "/[](){}*~#?=&%$\xA7!\"'\\";
}

bool ValidatePortName(std::string_view name) {
  if (IsReservedSectionName(name)) return false;
  return name.find_first_of(std::string_view(kRefused, sizeof(kRefused) - 1)) == std::string_view::npos;
}

CLumoDrvChooseNameDlg::CLumoDrvChooseNameDlg(platform::ui::Ui& ui) : Dialog(ui, IDD_CHOOSE_NAME) {
  on(EventKind::TextChange, IDC_NAME_EDIT, [this] { OnPortNameChange(); });
}

bool CLumoDrvChooseNameDlg::on_init_dialog() {
  set_caption(Text(TXT_NAME_DIALOG));
  set_text(IDC_DEVICE_LABEL, Text(TXT_DEVICE_LABEL));
  set_text(IDC_NAME_LABEL, Text(TXT_NAME_LABEL));
  set_text(platform::ui::IDOK_BUTTON, Text(TXT_NAME_OK));
  set_text(platform::ui::IDCANCEL_BUTTON, Text(TXT_CANCEL));
  reset_content(IDC_DEVICE_LIST);
  for (PanelText text : {TXT_DEVICE_LUMO, TXT_DEVICE_LUMO58, TXT_DEVICE_MIREX}) add_string(IDC_DEVICE_LIST, Text(text));
  m_deviceType = 0;
  set_cur_sel(IDC_DEVICE_LIST, 0);

  CLumoDrvIniMgr mgr;
  for (int n = 1;; ++n) {
    std::string proposal = "Lumo Port " + std::to_string(n);
    if (!mgr.PortExistsAnyCase(proposal)) {
      m_portName = proposal;
      break;
    }
  }
  limit_text(IDC_NAME_EDIT, 31);
  set_text(IDC_NAME_EDIT, m_portName);
  OnPortNameChange();
  return true;
}

void CLumoDrvChooseNameDlg::OnPortNameChange() {
  m_portName = text(IDC_NAME_EDIT);
  enable(platform::ui::IDOK_BUTTON, !m_portName.empty());
}

void CLumoDrvChooseNameDlg::on_ok() {
  m_portName = text(IDC_NAME_EDIT);
  m_deviceType = cur_sel(IDC_DEVICE_LIST);
  if (!ValidatePortName(m_portName)) {
    message_box(Text(TXT_NAME_INVALID), Text(TXT_NAME_INVALID_CAPTION),
                platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  CLumoDrvIniMgr mgr;
  if (mgr.PortExistsAnyCase(m_portName)) {
    message_box(Text(TXT_NAME_EXISTS), Text(TXT_NAME_EXISTS_CAPTION),
                platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  end_dialog(platform::ui::IDOK_BUTTON);
}

// The main dialog's texts in German or English, its result-code texts and the
// message box that shows them.
#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"
#include "kelv/kelv_codes.h"

namespace nsSerimate {

using namespace res;

namespace {

// Ties a control to the numbers of its German and English texts, which Text turns into the words
// shown.
struct Label {
  int id;
  int german;
  int english;
};

// The column decides the language, not the order of the numbers: IDC_SET_PASSWORD has 147 for
// German and 146 for English. IDC_LABEL_PORT has no row because its text also depends on the
// device mode.
const Label kLabels[] = {
    {IDC_GROUP_INTERFACE, 110, 111}, {IDC_GROUP_TCPIP, 112, 113},      {IDC_GROUP_SYSTEMBUS, 114, 115},
    {IDC_LABEL_ADDRESS, 118, 119},   {IDC_LABEL_SUBNET, 120, 121},     {IDC_LABEL_GATEWAY, 122, 123},
    {IDC_LABEL_BUS_ADDRESS, 124, 125}, {IDC_LABEL_BUS_TYPE, 126, 127}, {IDC_LABEL_BRIDGE, 128, 129},
    {IDC_LABEL_SYSTEM_ID, 130, 131}, {IDC_CLOSE, 102, 103},            {IDC_LANGUAGE, 132, 133},
    {IDC_REBOOT, 134, 135},          {IDC_HELP, 144, 145},             {IDC_SET_PASSWORD, 147, 146},
    {IDC_GROUP_PASSWORD, 148, 149},  {IDC_LABEL_MODE_LEVEL, 150, 151}, {IDC_LABEL_PASSWORD, 152, 153},
    {IDC_GROUP_MAC, 176, 177},       {IDC_LABEL_MAC, 176, 177},        {IDC_LABEL_HOST_NAME, 186, 187},
    {IDC_LABEL_NET_CONF, 190, 191},  {IDC_LABEL_DNS1, 198, 199},       {IDC_LABEL_DNS2, 200, 201},
};

struct ErrorText {
  std::int32_t code;
  int german;
  int english;
};

const ErrorText kErrorTexts[] = {
    {-15205, 180, 181}, {-19001, 174, 175}, {-17004, 202, 203}, {-15301, 182, 183}, {-15001, 170, 171},
    {-15204, 154, 155}, {-15203, 160, 161}, {-15202, 158, 159}, {-15201, 168, 169}, {-10003, 162, 163},
    {-13003, 178, 179}, {-10008, 164, 165}, {-10001, 156, 157},
};

}  // namespace

void CSerimateDlg::SetControlLanguageText() {
  const bool german = IsGerman();
  const auto pick = [german](int g, int e) { return Text(german ? g : e); };
  for (const Label& label : kLabels) set_text(label.id, pick(label.german, label.english));
  if (m_DeviceMode == kModeServer) {
    set_text(IDC_LABEL_PORT, pick(188, 189));
  } else {
    set_text(IDC_LABEL_PORT, pick(116, 117));
  }
  // Emptied first so that a change of language does not add the entries twice. The SetNetConf
  // command selects by index, so the order of the three must stay the same.
  reset_content(IDC_NET_CONF);
  add_string(IDC_NET_CONF, pick(192, 193));
  add_string(IDC_NET_CONF, pick(194, 195));
  add_string(IDC_NET_CONF, pick(196, 197));
}

// The first row with the code wins. A code without a row is logged and shown with its number: -5
// gives text 166 or 167 followed by " >-5<".
std::string CSerimateDlg::GetErrorText(std::int32_t code) {
  const bool german = IsGerman();
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code) return Text(german ? e.german : e.english);
  m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_INFO, u"CSerimateDlg::GetErrorText", u"Uncategorised error occured >%ld<", code);
  return Text(german ? 166 : 167) + " >" + std::to_string(code) + "<";
}

// Code 0 returns before anything is touched. For any other code the data is cleared after the
// message, whether or not `reset` also puts the controls back to state 0.
void CSerimateDlg::DisplayMessage(std::int32_t code, bool reset) {
  if (code == 0) return;
  message_box(GetErrorText(code), m_Paths.programName, platform::MB_OK);
  if (reset) SetUserInterface(0);
  ClearData();
}

}  // namespace nsSerimate

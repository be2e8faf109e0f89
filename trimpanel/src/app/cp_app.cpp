// The control-panel framework: message dispatch and the applets' answers.
#include "app/cp_app.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/cpl_install.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/ui.h"
#include "trimpanel_shared/language_texts.h"

namespace {

constexpr PanelText kTextAppletName = PanelText::AppletName;
constexpr PanelText kTextAppletInfo = PanelText::AppletInfo;

// The size must be at least 1, since size - 1 would wrap round at 0. A 32-byte field takes 31
// characters and the terminator.
void copyCut(char* field, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

// The start page a parameter text asks for: its decimal number, else 0.
int startPage(const char* parameter) {
  if (!parameter) return 0;
  char* end = nullptr;
  const long page = std::strtol(parameter, &end, 10);
  if (end == parameter || page < 0 || page > 1000) return 0;
  return static_cast<int>(page);
}

}  // namespace

LONG CcpApplet::Open(void* /*parent*/, const char* start_parameter) {
  if (!m_window || !m_pApp) return 1;
  std::unique_ptr<platform::ui::Ui> ui = m_pApp->OpenUi();
  if (!ui) return 1;
  std::unique_ptr<platform::ui::Dialog> window = m_window(*ui);
  if (!window) return 1;
  // For a plain dialog as_sheet gives null, and the start parameter has no effect.
  if (platform::ui::PropertySheet* sheet = window->as_sheet()) sheet->set_start_page(startPage(start_parameter));
  window->do_modal();
  window.reset();  // before the back end it lives on
  return 0;
}

LONG CcpApplet::OnInquire(CPLINFO* info) {
  if (m_bDynamic) return 1;
  info->idIcon = m_nResourceId;
  info->idName = m_nResourceId;
  info->idInfo = m_nResourceId;
  info->lData = reinterpret_cast<std::intptr_t>(this);
  return 0;
}

LONG CcpApplet::OnNewInquire(NEWCPLINFOA* info) {
  std::memset(info, 0, sizeof *info);
  info->dwSize = sizeof(NEWCPLINFOA);
  info->lData = reinterpret_cast<std::intptr_t>(this);
  info->hIcon = reinterpret_cast<void*>(static_cast<std::intptr_t>(m_nResourceId));
  std::string name, infoText, helpFile;
  if (m_pApp) {
    // Name, information and help file: the first three pieces of the string
    // resource, separated by line feeds.
    const std::string resource = m_pApp->LoadResourceString(m_nResourceId);
    // Without a line feed the first piece takes the whole text and pos moves past the end, so the
    // loop stops and the others stay empty: "Orvanta Lumo" has 12 characters and pos becomes 13. A
    // text ending in a line feed leaves pos equal to the size, which gives an empty piece.
    std::string* pieces[] = {&name, &infoText, &helpFile};
    std::size_t pos = 0;
    for (std::string* piece : pieces) {
      if (pos > resource.size()) break;
      const std::size_t lf = resource.find('\n', pos);
      *piece = resource.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
      pos = lf == std::string::npos ? resource.size() + 1 : lf + 1;
    }
  }
  // These run after the split, so whatever they write replaces the resource's name and
  // information; the help file comes from the resource alone.
  LoadLanguageString(kTextAppletName, name);
  LoadLanguageString(kTextAppletInfo, infoText);
  copyCut(info->szName, sizeof info->szName, name);
  copyCut(info->szInfo, sizeof info->szInfo, infoText);
  copyCut(info->szHelpFile, sizeof info->szHelpFile, helpFile);
  return 0;
}

// The applet must not be null. Without the back pointer Open would answer 1 and make no window.
void CcpApp::AddApplet(std::unique_ptr<CcpApplet> applet) {
  applet->m_pApp = this;
  m_applets.push_back(std::move(applet));
}

CcpApplet& CcpApp::applet(std::intptr_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_applets.size())
    throw std::invalid_argument("no applet with this number");
  return *m_applets[static_cast<std::size_t>(index)];
}

LONG CcpApp::OnCplInit() {
  Install();
  return m_applets.empty() ? 0 : 1;
}

// For messages to one applet param1 is its number; param2 is the record to fill or, for
// CPL_STARTWPARMS, the parameter text.
LONG CcpApp::OnCplMessage(void* parent, UINT message, std::intptr_t param1, std::intptr_t param2) {
  switch (message) {
    case CPL_INIT: return OnCplInit();
    case CPL_GETCOUNT: return static_cast<LONG>(m_applets.size());
    case CPL_EXIT: return OnCplExit();
    case CPL_INQUIRE: return applet(param1).OnInquire(reinterpret_cast<CPLINFO*>(param2));
    case CPL_SELECT: return applet(param1).OnSelect();
    case CPL_DBLCLK: return applet(param1).Open(parent, nullptr);
    case CPL_STOP: return applet(param1).OnStop();
    case CPL_NEWINQUIRE: return applet(param1).OnNewInquire(reinterpret_cast<NEWCPLINFOA*>(param2));
    case CPL_STARTWPARMS:
      // Open's answer is dropped: this message gives 1 whether or not a window was made.
      applet(param1).Open(parent, reinterpret_cast<const char*>(param2));
      return 1;
    default: return 1;
  }
}

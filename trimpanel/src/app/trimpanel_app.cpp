// The application object and the control-panel entry point.
#include "app/trimpanel_app.h"

#include <exception>

#include "app/cpl_install.h"
#include "logging/logging_templates.h"
#include "sheet/clumo_bitmap.h"
#include "platform/locale_numbers.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

CTrimpanelApp::CTrimpanelApp() {
  const platform::OsVersion v = platform::os_version();
  m_dwPlatformId = v.platform_id;
  // Two decimal digits are left for the minor number: 5.1 becomes 501 and 6.0 becomes 600.
  m_dwVersion = v.major * 100 + v.minor;
  m_cDecimalSeparator = platform::user_decimal_separator();
  AddSheetTemplates(m_templates);
  AddLoggingTemplates(m_templates);
  AddAppletBitmaps(m_templates);
}

LONG CTrimpanelApp::OnCplInit() {
  // A repeated CPL_INIT finds the applet in the list and adds no second one. The factory may hold
  // this, as the applet is owned by the same object.
  if (AppletCount() == 0)
    AddApplet(std::make_unique<CcpApplet>(
      [this](platform::ui::Ui& ui) -> std::unique_ptr<platform::ui::Dialog> {
        return std::make_unique<ClumoPropertySheet>(ui, *this);
      },
      kAppletResource));
  Install();
  return AppletCount() != 0 ? 1 : 0;
}

LONG CTrimpanelApp::OnCplExit() {
  FreeLanguageTexts();
  return 0;
}

void CTrimpanelApp::SetPageCaption(int templateId, const std::string& caption) {
  const platform::ui::DialogTemplate* found = m_templates.find(templateId);
  if (!found || found->caption == caption) return;
  // The found template is const, so a changed copy with the same id is added. An unknown id or an
  // unchanged caption has already ended the call.
  platform::ui::DialogTemplate changed = *found;
  changed.caption = caption;
  m_templates.add(std::move(changed));
}

std::string CTrimpanelApp::LoadResourceString(int id) const {
  // With no line feed in it, OnNewInquire takes this text as the name alone.
  return id == kAppletStringResource ? "Orvanta Lumo" : std::string();
}

std::unique_ptr<platform::ui::Ui> CTrimpanelApp::OpenUi() { return OpenAppletUi(m_templates); }

// Version 2.6 with build 0 gives "2.06 x32", and a build of 3 adds " BETA". Parts are cut to their
// low byte, so build 256 counts as 0; without a version the text is "0.00 x32".
std::string CTrimpanelApp::FormatVersionText(const std::optional<platform::ModuleVersion>& version) {
  const unsigned major = version ? (version->major & 0xFF) : 0;
  const unsigned minor = version ? (version->minor & 0xFF) : 0;
  const unsigned third = version ? (version->build & 0xFF) : 0;
  std::string text = platform::format("%u.%02u", major, minor) + " x32";
  if (third != 0) text += " BETA";
  return text;
}

std::string CTrimpanelApp::GetVersionText() { return FormatVersionText(platform::module_version("trimpanel")); }

CTrimpanelApp& TheApp() {
  static CTrimpanelApp app;
  return app;
}

extern "C" LONG CPlApplet(void* parent, UINT message, std::intptr_t param1, std::intptr_t param2) {
  // Nothing thrown inside may reach the control panel: a message for an applet
  // number that does not exist answers 1 (not handled).
  try {
    return TheApp().OnCplMessage(parent, message, param1, param2);
  } catch (const std::exception&) {
    return 1;
  }
}

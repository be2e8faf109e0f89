// The applet's application object: one applet, whose window is the printer
// property sheet; the system facts the pages read (platform, version, decimal
// separator) and the access level.
#pragma once
#include <optional>
#include <string>

#include "app/cp_app.h"
#include "platform/sysinfo.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/ui.h"
#include "trimpanel_shared/security_mgr.h"

inline constexpr int kAppletResource = 1;
inline constexpr int kAppletStringResource = 1;

class CTrimpanelApp : public CcpApp {
 public:
  CTrimpanelApp();

  LONG OnCplInit() override;
  LONG OnCplExit() override;

  const platform::ui::TemplateSet& Templates() const override { return m_templates; }
  // Sets the caption of a page's template: the text its tab shows.
  void SetPageCaption(int templateId, const std::string& caption);
  std::string LoadResourceString(int id) const override;
  std::unique_ptr<platform::ui::Ui> OpenUi() override;

  // "<major>.<minor, two digits> x32", with " BETA" when the low byte of the third
  // number is not 0 (only the low byte of each number counts); "0.00 x32" without
  // version information.
  static std::string GetVersionText();
  static std::string FormatVersionText(const std::optional<platform::ModuleVersion>& version);

  DWORD m_dwPlatformId = 0;  // 2 for the Windows NT family
  DWORD m_dwVersion = 0;     // major * 100 + minor
  char m_cDecimalSeparator = '.';
  CLumoSecurityMgr m_securityMgr;

 private:
  platform::ui::TemplateSet m_templates;
};

// The back end for the applet's windows, chosen by the program that carries the
// applet: the shared object takes the desktop's windows (or the headless back end
// without a display); tests supply their own.
std::unique_ptr<platform::ui::Ui> OpenAppletUi(const platform::ui::TemplateSet& templates);

// The library's one application object.
CTrimpanelApp& TheApp();

// The printer property sheet the applet opens. This frame carries the caption with
// the applet's version, the start page, and a page listing the printers of the
// system; the printer tree and the settings pages are added by their own files.
#pragma once
#include <string>

#include "platform/ui/property_sheet.h"

class CTrimpanelApp;

inline constexpr int kPrinterListTemplate = 2100;
inline constexpr int kPrinterList = 1001;

// The sheet's dialog templates.
void AddSheetTemplates(platform::ui::TemplateSet& templates);

// The printers of the system, one line each: name, driver and port.
class ClumoPrinterListPage : public platform::ui::PropertyPage {
 public:
  explicit ClumoPrinterListPage(platform::ui::Ui& ui) : PropertyPage(ui, kPrinterListTemplate) {}
  bool on_init_dialog() override;
};

class ClumoPropertySheet : public platform::ui::PropertySheet {
 public:
  ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app);
  // The window goes before the pages it shows.
  ~ClumoPropertySheet() override;

  CTrimpanelApp& App() const { return m_app; }

 private:
  CTrimpanelApp& m_app;
  ClumoPrinterListPage m_printerList;
};

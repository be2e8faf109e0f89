// The printer property sheet the applet opens. This frame carries the caption with
// the applet's version and the start page; the printer tree and the pages are
// added to it by their own files.
#pragma once
#include <string>

#include "platform/ui/property_sheet.h"

class CTrimpanelApp;

// The sheet's own dialog templates (none yet beyond what the sheet makes itself).
void AddSheetTemplates(platform::ui::TemplateSet& templates);

class ClumoPropertySheet : public platform::ui::PropertySheet {
 public:
  ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app);

  CTrimpanelApp& App() const { return m_app; }

 private:
  CTrimpanelApp& m_app;
};

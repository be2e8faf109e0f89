// The printer property sheet's frame.
#include "sheet/lumo_property_sheet.h"

#include "app/trimpanel_app.h"
#include "trimpanel_shared/language_texts.h"

namespace {
constexpr unsigned kTextSheetCaption = 101;
}

void AddSheetTemplates(platform::ui::TemplateSet& /*templates*/) {}

ClumoPropertySheet::ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app)
    : PropertySheet(ui, [] {
        std::string caption;
        LoadLanguageString(kTextSheetCaption, caption);
        return caption + " " + CTrimpanelApp::GetVersionText();
      }()),
      m_app(app) {}

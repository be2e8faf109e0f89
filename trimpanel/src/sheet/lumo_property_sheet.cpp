// The printer property sheet's frame and its printer list page.
#include "sheet/lumo_property_sheet.h"

#include "app/trimpanel_app.h"
#include "platform/text.h"
#include "printers/printer_enum.h"
#include "trimpanel_shared/language_texts.h"

namespace {
constexpr unsigned kTextSheetCaption = 101;
}

void AddSheetTemplates(platform::ui::TemplateSet& templates) {
  platform::ui::DialogTemplate page;
  page.id = kPrinterListTemplate;
  page.caption = "Printers";
  page.rect = {0, 0, 280, 180};
  page.controls.push_back({kPrinterList, platform::ui::ControlKind::ListBox, "", {7, 7, 266, 166}, 0});
  templates.add(page);
}

bool ClumoPrinterListPage::on_init_dialog() {
  PrinterRecords records = LoadPrinterRecords();
  for (DWORD i = 0; i < records.count; ++i) {
    const LumoPrinterRecord& r = records.records()[i];
    add_string(kPrinterList, platform::format("%s (%s, %s)", r.pszPrinterName, r.pszDriverName, r.pszPortName));
  }
  return true;
}

ClumoPropertySheet::ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app)
    : PropertySheet(ui, [] {
        std::string caption;
        LoadLanguageString(kTextSheetCaption, caption);
        return caption + " " + CTrimpanelApp::GetVersionText();
      }()),
      m_app(app),
      m_printerList(ui) {
  add_page(m_printerList);
}

ClumoPropertySheet::~ClumoPropertySheet() {
  destroy();
  while (page_count() > 0) remove_page(0);
}

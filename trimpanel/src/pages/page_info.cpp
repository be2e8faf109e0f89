// The Info page.
#include "pages/page_info.h"

#include "app/trimpanel_app.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"
#include "trimpanel_shared/system_checks.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
// Shows the data of the current printer node as read-only text, with two buttons that hand their
// work to the sheet. LoadSettings turns the node into strings, and membersToControls writes all of
// them to the dialog. ShowResolution changes only the two resolution strings, so each caller has
// to follow it with membersToControls. Nothing is stored from here: the resolution is read back
// from the node after the sheet has dealt with it.
enum : int {
  kGroupPrinter = 5019, kNameLabel = 5020, kName = 5060, kDriverLabel = 5021, kDriver = 5061, kMonitorLabel = 5023,
  kMonitor = 5063, kPortLabel = 5022, kPort = 5062, kConfigurePort = 5065, kGroupResolution = 5012,
  kDpiLabel = 5014, kDpi = 5057, kDpmmLabel = 5015, kDpmm = 5058, kChooseResolution = 5089, kGroupWidth = 5011,
  kWidthLabel = 5013, kWidth = 5059, kSelectable = 5026, kVersion = 5073, kAppId = 5074,
};

}  // namespace

// The label texts are left empty for on_init_dialog, and the value fields beside them for
// membersToControls.
void AddInfoTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace style = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kInfoTemplate;
  t.caption = "Info";
  t.rect = {0, 0, 267, 180};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  add({kGroupPrinter, ControlKind::GroupBox, "", {7, 4, 253, 84}});
  add({kNameLabel, ControlKind::Static, "", {13, 16, 70, 8}});
  add({kName, ControlKind::Static, "", {86, 16, 168, 8}});
  add({kDriverLabel, ControlKind::Static, "", {13, 30, 70, 8}});
  add({kDriver, ControlKind::Static, "", {86, 30, 168, 8}});
  add({kMonitorLabel, ControlKind::Static, "", {13, 44, 70, 8}});
  add({kMonitor, ControlKind::Static, "", {86, 44, 168, 8}});
  add({kPortLabel, ControlKind::Static, "", {13, 58, 70, 8}});
  add({kPort, ControlKind::Static, "", {86, 58, 100, 8}});
  add({kConfigurePort, ControlKind::PushButton, "", {190, 68, 64, 14}});
  add({kGroupResolution, ControlKind::GroupBox, "", {7, 92, 253, 46}});
  add({kDpiLabel, ControlKind::Static, "", {13, 104, 70, 8}});
  add({kDpi, ControlKind::Static, "", {86, 104, 60, 8}});
  add({kDpmmLabel, ControlKind::Static, "", {13, 118, 70, 8}});
  add({kDpmm, ControlKind::Static, "", {86, 118, 60, 8}});
  add({kChooseResolution, ControlKind::PushButton, "", {236, 104, 18, 16}});
  add({kGroupWidth, ControlKind::GroupBox, "", {7, 140, 120, 26}, 0, false});
  add({kWidthLabel, ControlKind::Static, "", {13, 150, 60, 8}, 0, false});
  add({kWidth, ControlKind::Static, "", {80, 150, 40, 8}, 0, false});
  add({kSelectable, ControlKind::Static, "", {13, 166, 120, 8}, 0, false});
  add({kVersion, ControlKind::Static, "", {160, 156, 100, 8}, style::Right});
  add({kAppId, ControlKind::Static, "App-ID: 7501", {160, 166, 100, 8}, style::Right});
  templates.add(std::move(t));
}

ClumoPropPageInfo::ClumoPropPageInfo(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kInfoTemplate, sheet) {
  on(EventKind::Click, kConfigurePort, [this] { OnConfigurePort(); });
  on(EventKind::Click, kChooseResolution, [this] { OnChooseResolution(); });
}

bool ClumoPropPageInfo::on_init_dialog() {
  // The version and the labels do not depend on the printer, so they are set once here and not on
  // each load.
  set_text(kVersion, CTrimpanelApp::GetVersionText());
  const std::pair<int, PanelText> texts[] = {{kGroupPrinter, PanelText::PrinterProperties},
                                             {kNameLabel, PanelText::PrinterName},
                                             {kDriverLabel, PanelText::DriverName},
                                             {kMonitorLabel, PanelText::MonitorVersion},
                                             {kPortLabel, PanelText::PortName},
                                             {kConfigurePort, PanelText::ConfigurePort},
                                             {kGroupResolution, PanelText::Resolution},
                                             {kDpiLabel, PanelText::DotsPerInch},
                                             {kDpmmLabel, PanelText::DotsPerMm},
                                             {kGroupWidth, PanelText::PrintableWidth},
                                             {kWidthLabel, PanelText::PrintableWidthMm}};
  for (const auto& [id, n] : texts) set_text(id, LanguageText(n));
  set_image(kChooseResolution, 2023);
  return true;
}

void ClumoPropPageInfo::ShowResolution(LONG resolution) {
  // The resolution counts dots per 10 mm, and adding 5 rounds to the nearest whole dot per
  // millimetre: 118 gives 123 / 10 = 12, while 80 gives 8.
  const LONG dpmm = (resolution + 5) / 10;
  m_strDpmm = platform::format("%d", static_cast<int>(dpmm));
  // The dpi figure comes from the rounded value at 25 mm to the inch, so it is a nominal one: 12
  // dots show as 300 and 8 dots as 200. An unknown resolution of 0 shows 0 in both fields.
  m_strDpi = platform::format("%d", static_cast<int>(dpmm * 25));
}

// The width is converted from dots to whole millimetres, with the fraction cut off: 832 dots at
// resolution 80 give 8320 / 80 = 104. The test for a positive resolution also keeps the division
// from dividing by zero.
void ClumoPropPageInfo::LoadSettings(const ClumoPrinterNode& node) {
  // The page may be loaded before it was ever shown; its controls must exist before
  // membersToControls writes to them.
  if (!created()) create();
  // A printer without a known resolution has no printable width in millimetres.
  m_strWidth = node.m_nResolution > 0
                   ? platform::format("%u", node.m_nPrintableWidth * 10u / static_cast<unsigned>(node.m_nResolution))
                   : std::string("0");
  ShowResolution(node.m_nResolution);
  m_strName = node.m_strPrinterName;
  m_strDriver = node.m_strDriverName;
  m_strPort = node.m_strPortName;
  m_strMonitor = GetMonitorVersion();
  m_strSelectable = LanguageText(node.m_bSelectable ? PanelText::Selectable : PanelText::NotSelectable);
  membersToControls();
}

// Writes every string, changed or not, so a caller that renewed only some of them can use it as
// well.
void ClumoPropPageInfo::membersToControls() {
  set_text(kWidth, m_strWidth);
  set_text(kDpmm, m_strDpmm);
  set_text(kDpi, m_strDpi);
  set_text(kName, m_strName);
  set_text(kDriver, m_strDriver);
  set_text(kPort, m_strPort);
  set_text(kMonitor, m_strMonitor);
  set_text(kSelectable, m_strSelectable);
}

// The port tool for the printer's port; the sheet waits for it.
void ClumoPropPageInfo::OnConfigurePort() { Sheet().ConfigurePort(); }

// The node is fetched after the sheet has handled the choice, so that the texts show the
// resolution it holds by then. With no current printer the old texts stay.
void ClumoPropPageInfo::OnChooseResolution() {
  Sheet().OnResolutionChanged();
  if (const ClumoPrinterNode* node = Sheet().GetCurrentNode()) ShowResolution(node->m_nResolution);
  membersToControls();
}

// The resolution may have changed since the last load, so it is read from the node again whenever
// the page comes to the front.
bool ClumoPropPageInfo::on_set_active() {
  if (const ClumoPrinterNode* node = Sheet().GetCurrentNode()) {
    ShowResolution(node->m_nResolution);
    membersToControls();
  }
  return true;
}

// The Advanced page.
#include "pages/page_advanced.h"

#include "app/trimpanel_app.h"
#include "config/clumo_registry.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
// Shows and stores a printer's speed, front-edge offset, turn, reverse mode, saturation and cutter
// settings. Loading goes from the printer's file into members and from there into the controls;
// saving reads the controls back and writes the file. The edge offset is the exception: it has no
// member for its number and lives in its edit alone. Enabling the controls also reads them back
// into the members, so freshly loaded members must reach the controls first.
enum : int {
  kGroupSpeed = 5048, kSpeedText = 5006, kSpeed = 5049, kSpeedMin = 5068, kSpeedMax = 5069, kGroupEdge = 5050,
  kEdge = 5051, kEdgeSpin = 5052, kEdgeUnit = 5010, kEdgeRange = 5032, kGroupReverse = 5056, kReverse0 = 5057,
  kReverse1 = 5058, kGroup180 = 5053, k180a = 5054, k180b = 5055, kGroupSaturation = 5059, kSaturationText = 5009,
  kSaturation = 5060, kSatMin = 5070, kSatMax = 5071, kGroupCutter = 5061, kCutterPresent = 5033,
  kCutterActive = 5034,
};

}  // namespace

void AddAdvancedTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kAdvancedTemplate;
  t.caption = "Advanced";
  t.rect = {0, 0, 267, 181};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  add({kGroupSpeed, ControlKind::GroupBox, "Speed", {7, 4, 124, 50}});
  add({5024, ControlKind::Picture, "5008", {13, 15, 20, 20}});
  add({kSpeedText, ControlKind::Static, "", {80, 15, 45, 8}});
  add({kSpeed, ControlKind::Slider, "", {38, 30, 87, 12}});
  add({kSpeedMin, ControlKind::Static, "80 mm/s", {13, 43, 40, 8}});
  add({kSpeedMax, ControlKind::Static, "250 mm/s", {85, 43, 40, 8}});
  add({kGroupEdge, ControlKind::GroupBox, "Front edge", {7, 58, 124, 48}});
  add({5025, ControlKind::Picture, "5009", {13, 69, 20, 20}});
  add({kEdge, ControlKind::Edit, "", {40, 72, 36, 12}});
  add({kEdgeSpin, ControlKind::UpDown, "", {76, 72, 10, 12}, st::NoBuddyInt, true, true, false, kEdge});
  add({kEdgeUnit, ControlKind::Static, "mm", {90, 74, 20, 8}});
  add({kEdgeRange, ControlKind::Static, "-30 ... +30 mm", {40, 92, 80, 8}});
  // The two choices of the turn and of reverse mode each in a row of their own,
  // so the groups' titles have the page's half width.
  add({kGroup180, ControlKind::GroupBox, "180", {7, 110, 124, 33}});
  add({5026, ControlKind::Picture, "5010", {13, 120, 20, 20}});
  // The left button is the one for value 1 and the right for value 0, the reverse of their id
  // order. It starts the radio group, which the second button then continues.
  add({k180b, ControlKind::RadioButton, "", {36, 125, 10, 10}, 0, true, true, true});
  add({5027, ControlKind::Picture, "5011", {70, 120, 20, 20}});
  add({k180a, ControlKind::RadioButton, "", {93, 125, 10, 10}});
  add({kGroupReverse, ControlKind::GroupBox, "Reverse", {7, 145, 124, 33}});
  add({5028, ControlKind::Picture, "5012", {13, 155, 20, 20}});
  add({kReverse0, ControlKind::RadioButton, "", {36, 160, 10, 10}, 0, true, true, true});
  add({5029, ControlKind::Picture, "5013", {70, 155, 20, 20}});
  add({kReverse1, ControlKind::RadioButton, "", {93, 160, 10, 10}});
  add({kGroupSaturation, ControlKind::GroupBox, "Saturation", {136, 4, 124, 50}});
  add({5030, ControlKind::Picture, "5014", {142, 15, 20, 20}});
  add({kSaturationText, ControlKind::Static, "", {210, 15, 45, 8}});
  add({kSaturation, ControlKind::Slider, "", {167, 30, 87, 12}});
  add({kSatMin, ControlKind::Static, "- 20 %", {142, 43, 40, 8}});
  add({kSatMax, ControlKind::Static, "+ 25 %", {214, 43, 40, 8}});
  add({kGroupCutter, ControlKind::GroupBox, "Cutter", {136, 58, 124, 48}});
  add({5031, ControlKind::Picture, "5015", {142, 69, 20, 20}});
  add({kCutterPresent, ControlKind::CheckBox, "", {170, 70, 85, 10}, 0, true, true, true});
  add({kCutterActive, ControlKind::CheckBox, "", {170, 86, 85, 10}, 0, true, true, true});
  templates.add(std::move(t));
}

ClumoPropPageAdvanced::ClumoPropPageAdvanced(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kAdvancedTemplate, sheet) {
  on(EventKind::Scroll, kSpeed, [this](const platform::ui::Event& e) { OnHScroll(e); });
  on(EventKind::Scroll, kSaturation, [this](const platform::ui::Event& e) { OnHScroll(e); });
  on(EventKind::Click, kCutterPresent, [this] { OnCutterPresent(); });
  on(EventKind::Click, kCutterActive, [this] { OnCutterActive(); });
  for (int id : {k180a, k180b, kReverse0, kReverse1}) on(EventKind::Click, id, [this] { OnChange(); });
  on(EventKind::TextChange, kEdge, [this] { OnChange(); });
}

bool ClumoPropPageAdvanced::on_init_dialog() {
  set_text(kGroupSpeed, LanguageText(PanelText::PrintSpeed));
  set_text(kGroupEdge, LanguageText(PanelText::EdgeOffset));
  set_text(kGroup180, LanguageText(PanelText::Rotate180));
  set_text(kGroupReverse, LanguageText(PanelText::ReverseMode));
  set_text(kGroupSaturation, LanguageText(PanelText::Saturation));
  set_text(kGroupCutter, LanguageText(PanelText::Cutter));
  set_text(kCutterPresent, LanguageText(PanelText::CutterPresent));
  set_text(kCutterActive, LanguageText(PanelText::CutterActive));
  // The same limits stand as fixed texts in the template, so a new range needs both changed.
  set_range(kSpeed, 80, 250);
  m_edgeOffset.Attach(*this, kEdge);
  m_edgeOffset.SetDecimals(1);
  m_edgeOffset.SetStep(0.1);
  m_edgeOffset.SetRange(-30.0, 30.0);
  m_edgeSpin.Attach(*this, kEdgeSpin, m_edgeOffset);
  set_range(kSaturation, -20, 25);
  // On other platforms the whole turn group is hidden, and saving then writes a fixed "1" in place
  // of the choice.
  if (App().m_dwPlatformId != 2) {
    for (int id : {int(kGroup180), 5026, 5027, int(k180a), int(k180b)}) show(id, false);
    m_b180Shown = false;
  }
  refreshTexts();
  return true;
}

// Reads the sliders, not the members, so it must run after any change of a slider's position.
void ClumoPropPageAdvanced::refreshTexts() {
  set_text(kSpeedText, FormatFixed(pos(kSpeed), 0, " mm/s"));
  set_text(kSaturationText, FormatFixed(pos(kSaturation), 0, " %"));
}

void ClumoPropPageAdvanced::membersToControls() {
  set_pos(kSpeed, m_nSpeed);
  // A stored value other than 0 or 1 matches neither button, and 0 is passed in place of a button
  // id.
  check_radio(k180a, k180b, m_n180 == 0 ? k180a : m_n180 == 1 ? k180b : 0);
  check_radio(kReverse0, kReverse1, m_nReverse == 0 ? kReverse0 : m_nReverse == 1 ? kReverse1 : 0);
  set_pos(kSaturation, m_nSaturation);
  set_check(kCutterPresent, m_bCutterPresent ? 1 : 0);
  set_check(kCutterActive, m_bCutterActive ? 1 : 0);
}

void ClumoPropPageAdvanced::controlsToMembers() {
  // Before the window exists there is nothing to read, and the members keep their values.
  if (!created()) return;
  m_nSpeed = pos(kSpeed);
  // With neither button checked the value becomes -1, which membersToControls again shows as no
  // choice.
  m_n180 = check(k180a) ? 0 : check(k180b) ? 1 : -1;
  m_nReverse = radio_index(kReverse0, kReverse1);
  m_nSaturation = pos(kSaturation);
  m_bCutterPresent = check(kCutterPresent) != 0;
  m_bCutterActive = check(kCutterActive) != 0;
}

// The number holds both switches: 1 is present but not active, 3 is present and active, and any
// other value, 2 included, turns both off. SaveSettings writes the same three values back.
void ClumoPropPageAdvanced::SetCutterMode(const std::string& value) {
  const int n = LeadingInt(value);
  m_bCutterPresent = n == 1 || n == 3;
  m_bCutterActive = n == 3;
}

void ClumoPropPageAdvanced::OnHScroll(const platform::ui::Event& e) {
  // The speeds 149 to 151 snap to 150, which is also the default, so that it is easy to hit with
  // the mouse.
  if (e.id == kSpeed && pos(kSpeed) >= 149 && pos(kSpeed) <= 151) set_pos(kSpeed, 150);
  refreshTexts();
  // The texts follow the slider while it moves, but the change is reported only once the movement
  // ends.
  if (e.code == platform::ui::SB_ENDSCROLL) OnChange();
}

void ClumoPropPageAdvanced::OnCutterPresent() {
  // The click has changed only the control; the member must be brought up to date before it is
  // tested.
  controlsToMembers();
  if (!m_bCutterPresent) {
    m_bCutterActive = false;
    // The check box must be cleared along with the member, because UpdateControls reads the box
    // again and would bring the old state back.
    set_check(kCutterActive, 0);
  }
  UpdateControls();
  OnChange();
}

void ClumoPropPageAdvanced::OnCutterActive() {
  UpdateControls();
  OnChange();
}

// The defaults do not depend on the printer. They go into members and controls only; the file
// stays as it is until the settings are saved.
void ClumoPropPageAdvanced::ShowDefaults(const ClumoPrinterNode&) {
  m_nSpeed = 150;
  m_n180 = 1;
  m_nReverse = 1;
  m_nSaturation = 0;
  SetCutterMode("0");
  membersToControls();
  // The offset has no member, so membersToControls does not cover it.
  m_edgeOffset.SetValue(0.0);
  refreshTexts();
  // Controls are enabled here only while this page is the one on show.
  if (sheet() && sheet()->active_page() == this) UpdateControls();
}

void ClumoPropPageAdvanced::LoadSettings(const ClumoPrinterNode& node) {
  // The page may never have been opened; its controls must exist before values can be put into
  // them.
  if (!created()) create();
  ClumoRegistry file;
  file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType);
  std::string v;
  // This and each key below leaves its member unchanged when missing, so the value shown before
  // remains.
  if (file.GetValue("GL5F_DRUCK_GESCHW", v)) m_nSpeed = LeadingInt(v);
  // Without a resolution there is no conversion to millimetres.
  if (file.GetValue("GL69_ETIKET_LS_VKOFFSET", v) && node.m_nResolution > 0)
    m_edgeOffset.SetValue(TextToMm(v, node.m_nResolution));
  if (file.GetValue("GW9B_180GRAD_ETIKET", v)) m_n180 = LeadingInt(v);
  if (file.GetValue("GW97_REVERSBETRIEB", v)) m_nReverse = LeadingInt(v);
  if (file.GetValue("GL97_DRU_SATURATION_DT", v)) m_nSaturation = LeadingInt(v);
  if (file.GetValue("GWE8_SCHNEIDVORR_ENA", v)) SetCutterMode(v);
  file.Close();
  // Must come before UpdateControls, which reads the controls into the members and would otherwise
  // replace the loaded values with the former ones.
  membersToControls();
  refreshTexts();
  enable(kCutterActive, m_bCutterPresent);
  UpdateControls();
}

void ClumoPropPageAdvanced::SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) {
  // Setting the edit to its own value cuts it to range and decimals, so the user sees the number
  // that is stored.
  m_edgeOffset.SetValue(m_edgeOffset.GetValue());
  ClumoRegistry file;
  // Without write access nothing is saved and no message appears.
  if (file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType) != ClumoRegistry::kReadWrite)
    return;
  controlsToMembers();
  const std::string saturation = platform::format("%d", m_nSaturation);
  file.SetValue("GL5F_DRUCK_GESCHW", platform::format("%d", m_nSpeed).c_str());
  // Without a resolution the millimetres give no dots: the stored offset stays.
  if (outputModeOne)
    file.SetValue("GL69_ETIKET_LS_VKOFFSET", "0.0");
  else if (node.m_nResolution > 0)
    file.SetValue("GL69_ETIKET_LS_VKOFFSET", DotsText(node.m_nResolution, m_edgeOffset.GetValue()).c_str());
  file.SetValue("GW9B_180GRAD_ETIKET", m_b180Shown ? platform::format("%d", m_n180).c_str() : "1");
  // In output mode one, reverse mode needs a cutter; without one "0" is stored. UpdateControls
  // disables the buttons by a like rule, taking the cutter from the page's own check box where
  // this takes it from the caller.
  file.SetValue("GW97_REVERSBETRIEB", (outputModeOne && !cutter) ? "0" : platform::format("%d", m_nReverse).c_str());
  file.SetValue("GL97_DRU_SATURATION_DT", saturation.c_str());
  // One slider serves two keys, which get the same text; loading reads only the first.
  file.SetValue("GL9A_DRU_SATURATION_TTF", saturation.c_str());
  file.SetValue("GWE8_SCHNEIDVORR_ENA", !m_bCutterPresent ? "0" : m_bCutterActive ? "3" : "1");
  // A failed close is what tells the user that the settings were not saved.
  if (!file.Close())
    message_box(LanguageText(PanelText::NotSaved), LanguageText(PanelText::ErrorCaption),
                platform::MB_OK | platform::MB_ICONERROR);
}

void ClumoPropPageAdvanced::UpdateControls() {
  // The rules below need the cutter's state as the check box shows it now.
  controlsToMembers();
  const bool L = CanChange();
  const bool M = Sheet().OutputModeOne();
  const bool C = m_bCutterPresent;
  for (int id : {kSpeed, kSpeedText, kSpeedMin, kSpeedMax}) enable(id, L);
  for (int id : {kEdge, kEdgeSpin, kEdgeUnit, kEdgeRange}) enable(id, L && !M);
  // Open outside output mode one, or in it when a cutter is present.
  for (int id : {kReverse0, kReverse1}) enable(id, L && (!M || C));
  for (int id : {k180a, k180b}) enable(id, L);
  for (int id : {kSaturation, kSaturationText, kSatMin, kSatMax}) enable(id, L);
  enable(kCutterPresent, L);
  // Being active makes sense only for a cutter that is present.
  enable(kCutterActive, L && C);
}

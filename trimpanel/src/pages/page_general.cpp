// The General page.
#include "pages/page_general.h"

#include "app/trimpanel_app.h"
#include "config/clumo_registry.h"
#include "pages/printer_defaults.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
// check_radio is given the first and last id of a pair, so kModeOne and kModeTwo must stay
// adjacent, and so must kBarrier0 and kBarrier1.
enum : int {
  kGroupOutput = 5032, kModeOne = 5033, kModeTwo = 5034, kTechnique = 5024, kBacking = 5036,
  kGroupLabel = 5035, kFormList = 5058, kPreferences = 5053, kGroupBarrier = 5037,
  kBarrier0 = 5038, kBarrier1 = 5039, kGroupFeed = 5040, kFeedText = 5001, kFeedSlider = 5041,
  kFeedMin = 5004, kFeedMax = 5005, kGroupH = 5042, kEditH = 5043, kSpinH = 5044, kUnitH = 5066,
  kRangeH = 5067, kGroupV = 5045, kEditV = 5046, kSpinV = 5047, kUnitV = 5003, kRangeV = 5027,
};
constexpr const char* kOutputKey = "GWA2_DRUCKAUSGABE";
constexpr const char* kTechniqueKey = "GWA9_DRUCKTECHNIK";
constexpr const char* kBarrierKey = "GW6C_ABNAHME_LS";
constexpr const char* kFeedKey = "GL2D_ETIKET_VORSCHUB";

// 400 dots in whole millimetres; 0 when the resolution gives no dots per millimetre.
int feedMaximum(LONG resolution) {
  // The resolution counts dots per centimetre, so a tenth of it, rounded, gives dots per
  // millimetre. 80 gives 8 and a limit of 50 mm; 118 gives 11.8, rounded to 12, and 400 / 12 is
  // cut to 33 mm. The test below prevents a division by zero for resolutions under 5.
  const int perMm = static_cast<int>(resolution * 0.1 + 0.5);
  return perMm > 0 ? 400 / perMm : 0;
}
}  // namespace

void AddGeneralTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  platform::ui::DialogTemplate t;
  t.id = kGeneralTemplate;
  t.caption = "General";
  t.rect = {0, 0, 267, 181};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  add({kGroupOutput, ControlKind::GroupBox, "Output", {7, 4, 124, 62}});
  add({5016, ControlKind::Picture, "5000", {13, 15, 20, 20}});
  add({5017, ControlKind::Picture, "5001", {13, 40, 20, 20}});
  add({5018, ControlKind::Picture, "5016", {110, 15, 20, 20}});
  // Stands above kModeOne on the page although its id is the higher one. Code that handles the
  // pair goes by id, not by this order.
  add({kModeTwo, ControlKind::RadioButton, "", {38, 18, 10, 10}, 0, true, true, true});
  add({kModeOne, ControlKind::RadioButton, "", {38, 43, 10, 10}});
  add({kTechnique, ControlKind::CheckBox, "", {115, 40, 10, 10}, 0, true, true, true});
  add({kBacking, ControlKind::CheckBox, "Backing paper", {52, 18, 58, 10}});
  // The label controls and, further down, the offset controls are added by shared helpers. Their
  // ids in the enum above must agree with the ones the helpers use.
  DefaultFormChoice::AddControls(t, "Label", 7, 70);
  add({kGroupBarrier, ControlKind::GroupBox, "Peel-off", {7, 114, 124, 60}});
  add({5019, ControlKind::Picture, "5003", {13, 126, 20, 20}});
  add({5020, ControlKind::Picture, "5004", {13, 150, 20, 20}});
  add({kBarrier0, ControlKind::RadioButton, "", {38, 130, 10, 10}, 0, true, true, true});
  add({kBarrier1, ControlKind::RadioButton, "", {38, 154, 10, 10}});
  add({kGroupFeed, ControlKind::GroupBox, "Feed", {136, 4, 124, 56}});
  add({5021, ControlKind::Picture, "5005", {142, 15, 20, 20}});
  add({kFeedText, ControlKind::Static, "", {200, 15, 50, 8}});
  add({kFeedSlider, ControlKind::Slider, "", {142, 36, 112, 12}});
  // Fixed text for the slider's lower end of -50 tenths of a millimetre. The upper end has no text
  // until SetFeedLimit knows the resolution.
  add({kFeedMin, ControlKind::Static, "- 5 mm", {142, 49, 40, 8}});
  add({kFeedMax, ControlKind::Static, "", {214, 49, 40, 8}});
  PrintOffsets::AddControls(t, {"Horizontal offset", {136, 64, 124, 52}, 98},
                            {"Vertical offset", {136, 120, 124, 54}, 156});
  templates.add(std::move(t));
}

ClumoPropPageGeneral::ClumoPropPageGeneral(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kGeneralTemplate, sheet),
      m_forms(*this, sheet.App().m_securityMgr, {0x12402, kMaxForm80And160, true}) {
  on(EventKind::Scroll, kFeedSlider, [this](const platform::ui::Event& e) { OnHScroll(e); });
  on(EventKind::Click, kModeOne, [this] { OnOutputMode(); });
  on(EventKind::Click, kModeTwo, [this] { OnOutputMode(); });
  on(EventKind::Click, kPreferences, [this] { OnChooseForm(); });
  // These clicks only mark the page as changed. Their values are picked up from the dialog when
  // controlsToMembers next runs.
  for (int id : {kTechnique, kBacking, kBarrier0, kBarrier1}) on(EventKind::Click, id, [this] { OnChange(); });
  for (int id : {kEditH, kEditV}) on(EventKind::TextChange, id, [this] { OnChange(); });
  on(EventKind::SelChange, kFormList, [this] { OnChange(); });
}

bool ClumoPropPageGeneral::on_init_dialog() {
  set_text(kGroupOutput, LanguageText(PanelText::OutputMode));
  set_text(kBacking, LanguageText(PanelText::BackingPaper));
  set_text(kGroupBarrier, LanguageText(PanelText::PeelOffBarrier));
  set_text(kGroupFeed, LanguageText(PanelText::LabelFeed));
  set_text(kGroupH, LanguageText(PanelText::OffsetHorizontal));
  set_text(kGroupV, LanguageText(PanelText::OffsetVertical));
  set_text(kGroupLabel, LanguageText(PanelText::Label));
  // Slider positions are tenths of a millimetre, so this is -5 to 66 mm. It holds until
  // SetFeedLimit sets the upper end that fits the printer.
  set_range(kFeedSlider, -50, 660);
  RefreshFeedText(*this);
  m_offsets.Attach(*this);
  set_image(kPreferences, 2023);
  return true;
}

void ClumoPropPageGeneral::membersToControls() {
  // A mode that is neither 0 nor 1 passes id 0, which lies outside the pair, so no button is
  // checked. The light barrier below works the same way.
  check_radio(kModeOne, kModeTwo, m_nOutputMode == 0 ? kModeOne : m_nOutputMode == 1 ? kModeTwo : 0);
  set_check(kBacking, m_bBackingPaper ? 1 : 0);
  set_check(kTechnique, m_bPrintTechnique ? 1 : 0);
  check_radio(kBarrier0, kBarrier1, m_nLightBarrier == 0 ? kBarrier0 : m_nLightBarrier == 1 ? kBarrier1 : 0);
  set_pos(kFeedSlider, m_nFeed);
}

// Reads everything but the offsets, which m_offsets handles, and m_bOutputModeOne, which callers
// must derive from m_nOutputMode themselves. The feed becomes the position the slider accepted,
// which its range limits.
void ClumoPropPageGeneral::controlsToMembers() {
  m_nOutputMode = check(kModeOne) ? 0 : check(kModeTwo) ? 1 : -1;
  m_bBackingPaper = check(kBacking) != 0;
  m_bPrintTechnique = check(kTechnique) != 0;
  m_nLightBarrier = check(kBarrier0) ? 0 : check(kBarrier1) ? 1 : -1;
  m_nFeed = pos(kFeedSlider);
}

// One stored number holds two settings. 0 is the second mode with backing paper, 2 is the second
// mode without it, and 1 or any other number is the first mode. SaveSettings puts the number
// together again.
void ClumoPropPageGeneral::SetOutputMode(const std::string& value) {
  const int n = LeadingInt(value);
  m_bBackingPaper = n == 0;
  m_nOutputMode = (n == 0 || n == 2) ? 1 : 0;
  m_bOutputModeOne = m_nOutputMode == 0;
}

void ClumoPropPageGeneral::OnHScroll(const platform::ui::Event& e) {
  SnapFeedSlider(*this, 7);
  // The page is marked as changed once, when the scroll ends, and not at each step of a drag.
  if (e.code == platform::ui::SB_ENDSCROLL) OnChange();
}

void ClumoPropPageGeneral::OnOutputMode() {
  // The clicked mode has to be in the members before m_bOutputModeOne is derived from it, and
  // UpdateControls in turn depends on that flag.
  controlsToMembers();
  m_bOutputModeOne = m_nOutputMode == 0;
  UpdateControls();
  OnChange();
}

// Fits the slider to the printer: a resolution of 80 gives the text "+ 50 mm" and an upper end of
// 500 tenths. The position is set again because the range has changed under it. Without a usable
// resolution the text and the range stay as they are.
void ClumoPropPageGeneral::SetFeedLimit(LONG resolution) {
  const int m = feedMaximum(resolution);
  if (m <= 0) return;
  set_text(kFeedMax, platform::format("+ %d mm", m));
  set_range(kFeedSlider, -50, m * 10);
  set_pos(kFeedSlider, m_nFeed);
  RefreshFeedText(*this);
}

void ClumoPropPageGeneral::ShowDefaults(const ClumoPrinterNode&) {
  // Goes through the same decoding as a stored value: the second mode, without backing paper.
  SetOutputMode("2");
  m_bPrintTechnique = false;
  m_nLightBarrier = 0;
  m_nFeed = 0;
  membersToControls();
  m_offsets.Clear();
  RefreshFeedText(*this);
  if (sheet() && sheet()->active_page() == this) UpdateControls();
}

// Fills the members from the stored keys, then the controls from the members. A key that cannot be
// read leaves its member as it was, which also covers settings that could not be opened.
void ClumoPropPageGeneral::LoadSettings(const ClumoPrinterNode& node) {
  if (!created()) create();
  ClumoRegistry file;
  file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType);
  // Not rounded, unlike in feedMaximum: at a resolution of 118 the conversion uses 11.8 dots per
  // millimetre while the limit is worked out with 12.
  const double perMm = node.m_nResolution * 0.1;
  std::string v;
  if (file.GetValue(kOutputKey, v)) SetOutputMode(v);
  if (file.GetValue(kTechniqueKey, v)) m_bPrintTechnique = LeadingInt(v) != 0;
  if (file.GetValue(kBarrierKey, v)) m_nLightBarrier = LeadingInt(v);
  // The feed is stored in dots while the slider counts tenths of a millimetre. At resolution 80,
  // 80 dots are 10 mm, or position 100. The range is set first so that membersToControls can place
  // the new position within it.
  if (file.GetValue(kFeedKey, v)) {
    SetFeedLimit(node.m_nResolution);
    // Without a resolution there is no conversion: the position stays.
    if (perMm > 0) m_nFeed = TextToTenths(v, perMm);
  }
  m_offsets.Load(file, node.m_nResolution);
  FillFormList();
  file.Close();
  // The loaded values must be on the controls before UpdateControls, which reads them back into
  // the members.
  membersToControls();
  RefreshFeedText(*this);
  UpdateControls();
}

void ClumoPropPageGeneral::SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) {
  m_offsets.Normalise();
  // A form that cannot be stored is reported; the keys are saved all the same.
  ApplyFormToPrinter(text(kFormList));
  // The form was handed to the printer before this point, so it does not depend on write access to
  // the stored keys.
  ClumoRegistry file;
  if (file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType) == ClumoRegistry::kReadWrite) {
    controlsToMembers();
    m_bOutputModeOne = m_nOutputMode == 0;
    const double perMm = node.m_nResolution * 0.1;
    // The reverse of SetOutputMode: the first mode is "1", and the second is "0" with backing
    // paper and "2" without.
    file.SetValue(kOutputKey, m_nOutputMode == 0 ? "1" : (m_bBackingPaper ? "0" : "2"));
    file.SetValue(kTechniqueKey, m_bPrintTechnique ? "1" : "0");
    // In the first mode "0" is stored whatever the buttons show, as the barrier cannot be chosen
    // there. The member keeps the choice for a return to the second mode.
    file.SetValue(kBarrierKey, outputModeOne ? "0" : platform::format("%d", m_nLightBarrier).c_str());
    // Without a resolution the position gives no dots: the stored feed stays.
    if (outputModeOne && !cutter)
      file.SetValue(kFeedKey, "0.0");
    else if (perMm > 0)
      file.SetValue(kFeedKey, DotsText(m_nFeed, perMm).c_str());
    m_offsets.Save(file, node.m_nResolution);
  }
  if (!file.Close())
    message_box(LanguageText(PanelText::NotSaved), LanguageText(PanelText::ErrorCaption),
                platform::MB_OK | platform::MB_ICONERROR);
}

void ClumoPropPageGeneral::OnChooseForm() {
  // If no form was applied, the printers are not reloaded and the slider stays as it is.
  if (!ApplyFormToPrinter("")) return;
  Sheet().ReloadPrinters(false);
  // Asked for only after the reload, so that the feed limit is worked out from the current
  // resolution. With none, the old limit stays.
  const LONG r = Sheet().GetCurrentResolution();
  if (r > 0) {
    SetFeedLimit(r);
    membersToControls();
    RefreshFeedText(*this);
  }
}

// Enables controls from the right to change, the output mode and the cutter. m_bOutputModeOne is
// not refreshed by the read on the next line, so whoever changes the mode has to set it before
// calling this.
void ClumoPropPageGeneral::UpdateControls() {
  controlsToMembers();
  const bool L = CanChange();
  const bool M = m_bOutputModeOne;
  // Asked from the sheet at each call, since the cutter setting is not kept on this page.
  const bool C = Sheet().CutterPresent();
  for (int id : {kModeOne, kModeTwo, kTechnique}) enable(id, L);
  // Backing paper and the barrier choice apply only to the second output mode.
  for (int id : {kBacking, kBarrier0, kBarrier1}) enable(id, L && !M);
  // The feed can be set in the second mode, or in the first when a cutter is present. In the
  // remaining case, first mode without cutter, SaveSettings stores "0.0" and not the position.
  for (int id : {kFeedText, kFeedSlider, kFeedMin, kFeedMax}) enable(id, L && (!M || C));
  for (int id : {kEditH, kSpinH, kUnitH, kRangeH, kEditV, kSpinV, kUnitV, kRangeV}) enable(id, L);
  // The form list needs more than the general right to change: the user must also be able to
  // administer the printer, and the platform id must be 2.
  enable(kFormList, L && CanAdministerPrinter() && App().m_dwPlatformId == 2);
}

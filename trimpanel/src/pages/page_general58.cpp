// The General page of the 58 model.
#include "pages/page_general58.h"

#include "app/trimpanel_app.h"
#include "config/clumo_registry.h"
#include "pages/printer_defaults.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
// Runs the page through a set of members that mirror the radio buttons and the slider.
// LoadSettings fills them from the printer's ClumoRegistry file and pushes them out with
// membersToControls; SaveSettings pulls them back with controlsToMembers and writes the file. A
// click takes the same way in, sets its flag and ends in modeChanged. UpdateControls reads the
// controls again before it enables anything, so members must be pushed out before it is called, or
// the old control state overwrites them.
enum : int {
  kGroupOutput = 5032, kModeOne = 5033, kModeTwo = 5034, kGroupFeed = 5040, kAutomatic = 5087, kManual = 5088,
  kFeedText = 5001, kFeedSlider = 5041, kFeedMin = 5004, kFeedMax = 5005, kGroupH = 5042, kEditH = 5043,
  kSpinH = 5044, kUnitH = 5066, kRangeH = 5067, kGroupV = 5045, kEditV = 5046, kSpinV = 5047, kUnitV = 5003,
  kRangeV = 5027, kGroupLabel = 5035, kFormList = 5058, kPreferences = 5053,
};
constexpr const char* kOutputKey = "GWA2_DRUCKAUSGABE";
constexpr const char* kFeedKey = "GL2D_ETIKET_VORSCHUB";

// The language files write a line break as the two characters backslash and "n".
std::string withLineBreaks(std::string s) {
  // The search resumes behind the two characters just written. Two replace two, so the length
  // stays the same: "a\nb" with a literal backslash becomes a, CR, LF, b.
  for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 2)) s.replace(at, 2, "\r\n");
  return s;
}
}  // namespace

// Most captions stay empty here because on_init_dialog fills them in the user's language. The
// offset fields and the form list are added by PrintOffsets and DefaultFormChoice, not by this
// function.
void AddGeneral58Template(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  platform::ui::DialogTemplate t;
  t.id = kGeneral58Template;
  t.caption = "General";
  t.rect = {0, 0, 267, 181};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  add({kGroupOutput, ControlKind::GroupBox, "", {7, 4, 124, 50}});
  add({5016, ControlKind::Picture, "5000", {13, 15, 20, 20}});
  add({5017, ControlKind::Picture, "5001", {72, 15, 20, 20}});
  add({kModeTwo, ControlKind::RadioButton, "", {11, 38, 60, 10}, 0, true, true, true});
  add({kModeOne, ControlKind::RadioButton, "", {72, 38, 57, 10}});
  add({kGroupFeed, ControlKind::GroupBox, "", {7, 58, 124, 80}});
  add({5021, ControlKind::Picture, "5005", {13, 69, 20, 20}});
  add({kAutomatic, ControlKind::RadioButton, "", {38, 70, 88, 10}, 0, true, true, true});
  add({kManual, ControlKind::RadioButton, "", {38, 84, 88, 10}});
  add({kFeedText, ControlKind::Static, "", {80, 98, 45, 8}});
  add({kFeedSlider, ControlKind::Slider, "", {13, 108, 112, 12}});
  add({kFeedMin, ControlKind::Static, "0 mm", {13, 122, 40, 8}});
  add({kFeedMax, ControlKind::Static, "+ 63 mm", {85, 122, 40, 8}});
  PrintOffsets::AddControls(t, {"", {136, 4, 124, 50}, 38}, {"", {136, 58, 124, 50}, 92});
  DefaultFormChoice::AddControls(t, "", 136, 112);
  templates.add(std::move(t));
}

Clumo58PropPageGeneral::Clumo58PropPageGeneral(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kGeneral58Template, sheet),
      m_forms(*this, sheet.App().m_securityMgr, {0x10002, kMaxForm58, false}) {
  on(EventKind::Scroll, kFeedSlider, [this](const platform::ui::Event& e) { OnHScroll(e); });
  on(EventKind::Click, kModeOne, [this] { OnOutputMode(); });
  on(EventKind::Click, kModeTwo, [this] { OnOutputMode(); });
  on(EventKind::Click, kAutomatic, [this] { OnFeedMode(); });
  on(EventKind::Click, kManual, [this] { OnFeedMode(); });
  on(EventKind::Click, kPreferences, [this] { OnChooseForm(); });
  for (int id : {kEditH, kEditV}) on(EventKind::TextChange, id, [this] { OnChange(); });
  on(EventKind::SelChange, kFormList, [this] { OnChange(); });
}

bool Clumo58PropPageGeneral::on_init_dialog() {
  const std::pair<int, PanelText> texts[] = {
      {kGroupOutput, PanelText::OutputMode},  {kModeTwo, PanelText::Label},           {kModeOne, PanelText::Continuous},
      {kGroupFeed, PanelText::LabelFeed},     {kAutomatic, PanelText::AutomaticFeed}, {kManual, PanelText::ManualFeed},
      {kGroupH, PanelText::OffsetHorizontal}, {kGroupV, PanelText::OffsetVertical},   {kGroupLabel, PanelText::Label}};
  for (const auto& [id, n] : texts) set_text(id, LanguageText(n));
  // The slider counts tenths of a millimetre: 630 is the 63 mm shown at its right end.
  set_range(kFeedSlider, 0, 630);
  RefreshFeedText(*this);
  m_offsets.Attach(*this);
  set_image(kPreferences, 2023);
  return true;
}

void Clumo58PropPageGeneral::membersToControls() {
  // Index 0 is mode one and 1 is mode two; -1 passes 0, an id that none of these buttons has.
  // controlsToMembers uses the same mapping in reverse, so the two must change together.
  check_radio(kModeOne, kModeTwo, m_nOutputMode == 0 ? kModeOne : m_nOutputMode == 1 ? kModeTwo : 0);
  check_radio(kAutomatic, kManual, m_nFeedMode == 0 ? kAutomatic : m_nFeedMode == 1 ? kManual : 0);
  set_pos(kFeedSlider, m_nFeed);
}

void Clumo58PropPageGeneral::controlsToMembers() {
  m_nOutputMode = check(kModeOne) ? 0 : check(kModeTwo) ? 1 : -1;
  m_nFeedMode = check(kAutomatic) ? 0 : check(kManual) ? 1 : -1;
  m_nFeed = pos(kFeedSlider);
}

void Clumo58PropPageGeneral::SetOutputMode(const std::string& value) {
  // Any non-zero number selects mode one, so the "2" from ShowDefaults acts like the "1" that
  // SaveSettings writes. The index and the flag are set together to keep them in step.
  const bool one = LeadingInt(value) != 0;
  m_nOutputMode = one ? 0 : 1;
  m_bOutputModeOne = one;
}

void Clumo58PropPageGeneral::OnHScroll(const platform::ui::Event& e) {
  SnapFeedSlider(*this, 6);
  // The page counts as changed when the scrolling ends, not at each step of a drag.
  if (e.code == platform::ui::SB_ENDSCROLL) OnChange();
}

void Clumo58PropPageGeneral::OnOutputMode() {
  // The flag below is derived from the radio index, so the controls have to be read first.
  controlsToMembers();
  m_bOutputModeOne = m_nOutputMode == 0;
  modeChanged();
}

void Clumo58PropPageGeneral::OnFeedMode() {
  controlsToMembers();
  m_bAutomaticFeed = m_nFeedMode == 0;
  modeChanged();
}

// A changed output or feed mode: the enabling follows, the page is changed, and
// the user is told what the printer needs for it.
void Clumo58PropPageGeneral::modeChanged() {
  // UpdateControls works from m_bOutputModeOne and m_bAutomaticFeed, which is why both click
  // handlers set their flag before coming here. The message is last, so the page already shows the
  // new state while it is open.
  UpdateControls();
  OnChange();
  message_box(withLineBreaks(LanguageText(PanelText::ModeChangedInfo)), "",
              platform::MB_OK | platform::MB_ICONINFORMATION);
}

void Clumo58PropPageGeneral::ShowDefaults(const ClumoPrinterNode&) {
  SetOutputMode("2");
  m_nFeed = 0;
  membersToControls();
  m_offsets.Clear();
  RefreshFeedText(*this);
  if (sheet() && sheet()->active_page() == this) UpdateControls();
}

void Clumo58PropPageGeneral::LoadSettings(const ClumoPrinterNode& node) {
  // The values go straight into controls, so the dialog must exist even if the user has not opened
  // this page yet.
  if (!created()) create();
  ClumoRegistry file;
  file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType);
  // Dots per millimetre: a resolution of 80 gives 8.0.
  const double perMm = node.m_nResolution * 0.1;
  std::string v;
  if (file.GetValue(kOutputKey, v)) SetOutputMode(v);
  // The presence of the key is itself the feed mode: a stored feed means manual, a missing one
  // means automatic.
  if (file.GetValue(kFeedKey, v)) {
    // Without a resolution there is no conversion: the position stays.
    if (perMm > 0) m_nFeed = TextToTenths(v, perMm);
    m_bAutomaticFeed = false;
    m_nFeedMode = 1;
  } else {
    m_bAutomaticFeed = true;
    m_nFeedMode = 0;
  }
  m_offsets.Load(file, node.m_nResolution);
  FillFormList();
  file.Close();
  membersToControls();
  RefreshFeedText(*this);
  UpdateControls();
}

void Clumo58PropPageGeneral::SaveSettings(const ClumoPrinterNode& node, bool, bool) {
  m_offsets.Normalise();
  // The form goes to the spooler and not into the file, so it is applied whatever access the file
  // gives below.
  ApplyFormToPrinter(text(kFormList));
  ClumoRegistry file;
  if (file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType) != ClumoRegistry::kReadWrite)
    return;
  controlsToMembers();
  m_bOutputModeOne = m_nOutputMode == 0;
  file.SetValue(kOutputKey, m_bOutputModeOne ? "1" : "0");
  // A feed is stored only for mode two with manual feed. In the other cases the key is deleted,
  // and the next LoadSettings then shows automatic feed.
  if (!m_bOutputModeOne && m_nFeedMode == 1) {
    // Without a resolution the position gives no dots: a stored feed stays.
    if (node.m_nResolution > 0) file.SetValue(kFeedKey, DotsText(m_nFeed, node.m_nResolution * 0.1).c_str());
  } else {
    file.DeleteValue(kFeedKey);
  }
  m_offsets.Save(file, node.m_nResolution);
  if (!file.Close())
    message_box(LanguageText(PanelText::NotSaved), LanguageText(PanelText::ErrorCaption),
                platform::MB_OK | platform::MB_ICONERROR);
}

void Clumo58PropPageGeneral::UpdateControls() {
  controlsToMembers();
  const bool L = CanChange();
  const bool M = m_bOutputModeOne;
  const bool A = m_bAutomaticFeed;
  for (int id : {kModeOne, kModeTwo}) enable(id, L);
  for (int id : {kAutomatic, kManual}) enable(id, !M);
  // The feed distance matters only in mode two with manual feed, so mode one or automatic feed
  // greys out the text, the slider and its end marks.
  for (int id : {kFeedText, kFeedSlider, kFeedMin, kFeedMax}) enable(id, !M && !A);
  for (int id : {kEditH, kSpinH, kUnitH, kRangeH}) enable(id, true);
  for (int id : {kEditV, kSpinV, kUnitV, kRangeV}) enable(id, !M);
  // Besides the right to change settings, the form list needs the right to administer the printer
  // and a system of the NT family (platform id 2).
  enable(kFormList, L && CanAdministerPrinter() && App().m_dwPlatformId == 2);
}

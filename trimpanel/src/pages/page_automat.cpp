// The Automat page.
#include "pages/page_automat.h"

#include <cstdlib>

#include "config/clumo_registry.h"
#include "platform/text.h"
#include "printers/printer_enum.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
enum : int {
  kSequence = 5123, kGroupMode = 5124, kRemote0 = 5114, kRemote1 = 5113, kRemote2 = 5126, kSideLabel = 5127,
  kSide0 = 5128, kSide1 = 5129, kGroupLabel = 5125, kLayoutLabel = 5116, kLayout = 5118, kLayoutSpin = 5115,
  kLayoutRange = 5120, kLogoLabel = 5117, kLogo = 5119, kLogoSpin = 5122, kLogoRange = 5121,
};
constexpr const char* kEnabledKey = "CONFIG_AUTOMATENABLAUF_ENABLED";
constexpr const char* kLayoutKey = "CONFIG_LAYOUT_NR";
constexpr const char* kLogoKey = "CONFIG_LOGO_NR";
constexpr const char* kRemoteKey = "CONFIG_REMOTE_BETRIEBSART";
constexpr const char* kSideKey = "CONFIG_MIREXP_LABELLING_POS";

}  // namespace

void AddAutomatTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kAutomatTemplate;
  t.caption = "Automat";
  t.rect = {0, 0, 267, 181};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  // Created disabled. LoadSettings enables it for kModelType80And160 and leaves it disabled for
  // other models.
  add({kSequence, ControlKind::CheckBox, "", {7, 7, 200, 10}, 0, true, false});
  add({kGroupMode, ControlKind::GroupBox, "Mode", {7, 22, 124, 100}});
  add({kRemote0, ControlKind::RadioButton, "", {13, 34, 110, 10}, 0, true, true, true});
  add({kRemote1, ControlKind::RadioButton, "", {13, 48, 110, 10}});
  add({kRemote2, ControlKind::RadioButton, "", {13, 62, 110, 10}});
  add({kSideLabel, ControlKind::Static, "", {13, 80, 110, 8}});
  add({kSide0, ControlKind::RadioButton, "", {20, 92, 100, 10}, 0, true, true, true});
  add({kSide1, ControlKind::RadioButton, "", {20, 106, 100, 10}});
  add({kGroupLabel, ControlKind::GroupBox, "Label", {136, 22, 124, 100}});
  add({kLayoutLabel, ControlKind::Static, "", {142, 36, 60, 8}});
  add({kLayout, ControlKind::Edit, "", {142, 48, 40, 12}, 0, true, true, true});
  add({kLayoutSpin, ControlKind::UpDown, "", {182, 48, 10, 12}, st::NoBuddyInt, true, true, false, kLayout});
  // This text is fixed, so it must be changed together with SetRange(1, 250) in on_init_dialog.
  // The same goes for the logo text and its upper limit of 9999.
  add({kLayoutRange, ControlKind::Static, "1 ... 250", {198, 50, 50, 8}});
  add({kLogoLabel, ControlKind::Static, "", {142, 70, 60, 8}});
  add({kLogo, ControlKind::Edit, "", {142, 82, 40, 12}, 0, true, true, true});
  add({kLogoSpin, ControlKind::UpDown, "", {182, 82, 10, 12}, st::NoBuddyInt, true, true, false, kLogo});
  add({kLogoRange, ControlKind::Static, "1 ... 9999", {198, 84, 50, 8}});
  templates.add(std::move(t));
}

ClumoPropPageAutomat::ClumoPropPageAutomat(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kAutomatTemplate, sheet) {
  on(EventKind::Click, kSequence, [this] { OnAutomat(); });
  for (int id : {kRemote0, kRemote1, kRemote2}) on(EventKind::Click, id, [this] { OnRemoteMode(); });
  // A side click changes no other control, so marking the page as changed is enough; the choice
  // itself is read from the buttons later by controlsToMembers.
  for (int id : {kSide0, kSide1}) on(EventKind::Click, id, [this] { OnChange(); });
  for (int id : {kLayout, kLogo}) on(EventKind::TextChange, id, [this] { OnChange(); });
}

bool ClumoPropPageAutomat::on_init_dialog() {
  set_text(kSequence, LanguageText(PanelText::SequenceOn));
  set_text(kGroupMode, LanguageText(PanelText::OperatingMode));
  set_text(kRemote0, LanguageText(PanelText::RemoteMode0));
  set_text(kRemote1, LanguageText(PanelText::RemoteMode1));
  set_text(kRemote2, LanguageText(PanelText::RemoteMode2));
  set_text(kSideLabel, LanguageText(PanelText::LabellingSide));
  set_text(kSide0, LanguageText(PanelText::Side0));
  set_text(kSide1, LanguageText(PanelText::Side1));
  set_text(kGroupLabel, LanguageText(PanelText::AutomatLabel));
  set_text(kLayoutLabel, LanguageText(PanelText::LayoutNumber));
  set_text(kLogoLabel, LanguageText(PanelText::LogoNumber));
  // The number fields have to be attached before membersToControls can show a layout or logo
  // number through them.
  m_layout.Attach(*this, kLayout);
  m_layout.SetDecimals(0);
  m_layout.SetStep(1);
  m_layout.SetRange(1, 250);
  // The spin works on the edit object and not just on its control id, so the edit is attached and
  // given its step and range first.
  m_layoutSpin.Attach(*this, kLayoutSpin, m_layout);
  m_logo.Attach(*this, kLogo);
  m_logo.SetDecimals(0);
  m_logo.SetStep(1);
  m_logo.SetRange(1, 9999);
  m_logoSpin.Attach(*this, kLogoSpin, m_logo);
  return true;
}

// Writes the members to the dialog. A side of -1 matches neither comparison and leaves both side
// buttons clear, and a negative remote mode does the same for its three. A stored remote mode of 7
// gives index 2 and checks kRemote2.
void ClumoPropPageAutomat::membersToControls() {
  set_check(kSequence, m_bSequenceOn ? 1 : 0);
  const int remote[] = {kRemote0, kRemote1, kRemote2};
  // Any remote value other than 0 and 1 is the third choice, as it is saved.
  const int index = m_nRemote < 0 ? -1 : m_nRemote > 2 ? 2 : m_nRemote;
  for (int i = 0; i < 3; ++i) set_check(remote[i], i == index ? 1 : 0);
  set_check(kSide0, m_nSide == 0 ? 1 : 0);
  set_check(kSide1, m_nSide == 1 ? 1 : 0);
  m_layout.SetValue(m_dLayout);
  m_logo.SetValue(m_dLogo);
}

// The way back from membersToControls. It yields only -1 to 2 for the remote mode, so a stored 7
// that was shown as the third choice comes back as 2. When no button of a group is checked, the
// member becomes -1.
void ClumoPropPageAutomat::controlsToMembers() {
  m_bSequenceOn = check(kSequence) != 0;
  m_nRemote = check(kRemote0) ? 0 : check(kRemote1) ? 1 : check(kRemote2) ? 2 : -1;
  m_nSide = check(kSide0) ? 0 : check(kSide1) ? 1 : -1;
  m_dLayout = m_layout.GetValue();
  m_dLogo = m_logo.GetValue();
}

// Changes only members and controls; the stored keys stay until SaveSettings runs. The default for
// the sequence depends on m_bLabellingMachine, which LoadSettings sets from the model, so it is on
// for a Mirex printer and off for the others.
void ClumoPropPageAutomat::ShowDefaults(const ClumoPrinterNode&) {
  m_nRemote = 0;
  m_dLayout = 250;
  m_dLogo = 99;
  m_nSide = 0;
  m_bSequenceOn = m_bLabellingMachine;
  membersToControls();
  // UpdateControls begins by reading the controls back into the members, so the defaults must
  // already be on the controls here. Called before membersToControls, it would replace them with
  // the old dialog state.
  if (sheet() && sheet()->active_page() == this) UpdateControls();
}

void ClumoPropPageAutomat::LoadSettings(const ClumoPrinterNode& node) {
  // Loading can come before the page was ever shown, and the lines below enable and read controls,
  // so the window is created first.
  if (!created()) create();
  // For this model the sequence is fixed: the box is checked and cannot be clicked. For other
  // models it starts off, and the stored key can switch it on only where the box is enabled.
  if (node.m_nModelType == kModelTypeMirex) {
    enable(kSequence, false);
    m_bSequenceOn = true;
    m_bLabellingMachine = true;
  } else {
    enable(kSequence, node.m_nModelType == kModelType80And160);
    m_bSequenceOn = false;
    m_bLabellingMachine = false;
  }
  ClumoRegistry file;
  // If the settings cannot be opened, the sequence state chosen above stands and the other members
  // keep the values they had.
  if (file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType) != ClumoRegistry::kClosed) {
    // Returns the stored text, or the given default when the key is missing, so the conversions
    // below need no case of their own for missing keys.
    auto value = [&](const char* key, const char* missing) {
      std::string v;
      return file.GetValue(key, v) ? v : std::string(missing);
    };
    const int enabled = LeadingInt(value(kEnabledKey, "0"));
    // The qualifier is needed because the local number named enabled hides the method. With the
    // box disabled the stored value is ignored: a stored 1 does not turn the sequence on for a
    // model that does not offer it.
    if (this->enabled(kSequence)) m_bSequenceOn = enabled != 0;
    // A missing key reads as 0 and lands here too. The sequence is forced on and the page is
    // marked as changed, since the stored state differs from the one shown.
    if (m_bLabellingMachine && enabled == 0) {
      m_bSequenceOn = true;
      OnChange();
    }
    m_nRemote = LeadingInt(value(kRemoteKey, "0"));
    m_nSide = LeadingInt(value(kSideKey, "0")) != 0 ? 1 : 0;
    // strtod reads the leading number and ignores what follows, so "12 x" gives 12, and text
    // without a number gives 0. No range is applied to the member here.
    m_dLayout = std::strtod(value(kLayoutKey, "250").c_str(), nullptr);
    m_dLogo = std::strtod(value(kLogoKey, "99").c_str(), nullptr);
  }
  file.Close();
  // This order matters: UpdateControls reads the dialog first and would overwrite the values just
  // loaded if they were not on the controls yet.
  membersToControls();
  UpdateControls();
}

void ClumoPropPageAutomat::SaveSettings(const ClumoPrinterNode& node, bool, bool) {
  ClumoRegistry file;
  // Saving needs write access. Without it the method leaves before it reads the controls or
  // touches a key. The two flags in the signature play no part on this page.
  if (file.Open(node.m_strPrinterName.c_str(), node.m_strId.c_str(), node.m_nModelType) != ClumoRegistry::kReadWrite)
    return;
  controlsToMembers();
  // Turning the sequence off deletes all five keys, so the numbers typed are not kept. The next
  // load then finds the defaults: layout 250, logo 99, remote mode 0 and side 0.
  if (m_bSequenceOn) {
    file.SetValue(kEnabledKey, "1");
    // The format is a 0 flag followed by an empty precision, which C takes as no decimals: 250.0
    // is written as "250".
    file.SetValue(kLayoutKey, platform::format("%0.f", m_dLayout).c_str());
    file.SetValue(kLogoKey, platform::format("%0.f", m_dLogo).c_str());
    file.SetValue(kRemoteKey, m_nRemote == 0 ? "0" : m_nRemote == 1 ? "1" : "2");
    file.SetValue(kSideKey, m_nSide != 0 ? "1" : "0");
  } else {
    for (const char* key : {kEnabledKey, kLayoutKey, kLogoKey, kRemoteKey, kSideKey}) file.DeleteValue(key);
  }
  // The results of the single SetValue and DeleteValue calls are not looked at; a failed save is
  // reported through the result of Close.
  if (!file.Close())
    message_box(LanguageText(PanelText::NotSaved), LanguageText(PanelText::ErrorCaption),
                platform::MB_OK | platform::MB_ICONERROR);
}

void ClumoPropPageAutomat::OnAutomat() {
  controlsToMembers();
  UpdateControls();
  OnChange();
}

// The labelling side is chosen only for the third remote mode; the choice is kept.
void ClumoPropPageAutomat::OnRemoteMode() {
  controlsToMembers();
  // The sequence state need not be tested as in UpdateControls, because the remote buttons can be
  // clicked only while the sequence is on.
  enable(kSide0, m_nRemote == 2);
  enable(kSide1, m_nRemote == 2);
  OnChange();
}

// Takes the state from the dialog and not from the members, so a member changed in code must reach
// its control first. With the sequence on and remote mode 1, the numbers are enabled and the sides
// are not; with mode 2 the sides are enabled too. kSequence is left alone, as its state depends on
// the model.
void ClumoPropPageAutomat::UpdateControls() {
  controlsToMembers();
  const bool S = m_bSequenceOn;
  for (int id : {kRemote0, kRemote1, kRemote2}) enable(id, S);
  for (int id : {kSide0, kSide1}) enable(id, S && m_nRemote == 2);
  for (int id : {kLayout, kLogo, kLayoutSpin, kLogoSpin}) enable(id, S);
}

// The shared parts of the General pages.
#include "pages/general_page_parts.h"

#include <tuple>
#include <utility>

#include "config/clumo_registry.h"
#include "pages/printer_defaults.h"
#include "sheet/prop_page.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

namespace {
// Supplies the parts the General pages have in common: offset edits that turn stored dots into
// millimetres and back, the feed slider's text and snap, and the choice of the printer's default
// label form. A page adds the controls to its template, attaches the offsets once its window
// exists, and then loads and saves through them. The form choice stores a form on the printer and
// afterwards reads the list anew from the system, so the list shows what the printer really has.
enum : int {
  kFeedText = 5001, kFeedSlider = 5041, kGroupH = 5042, kEditH = 5043, kSpinH = 5044, kUnitH = 5066,
  kRangeH = 5067, kGroupV = 5045, kEditV = 5046, kSpinV = 5047, kUnitV = 5003, kRangeV = 5027,
  kGroupLabel = 5035, kFormList = 5058, kPreferences = 5053, kDebugText = 5059,
};
constexpr const char* kOffsetHKey = "GLAE_DRUCKBILD_OFFSET_HORIZ";
constexpr const char* kOffsetVKey = "GL2A_DRUCKBILD_OFFSET_VERT";

}  // namespace

void PrintOffsets::AddControls(platform::ui::DialogTemplate& t, const Box& horizontal, const Box& vertical) {
  using platform::ui::ControlKind;
  struct Ids {
    int group, picture;
    const char* image;
    int edit, spin, unit, range;
    const char* rangeText;
  };
  // The pairs refer to the caller's boxes without copying them, which is enough because the table
  // ends with this call.
  const std::pair<const Box&, Ids> boxes[] = {
      {horizontal, {kGroupH, 5022, "5006", kEditH, kSpinH, kUnitH, kRangeH, "-8 ... +8  mm"}},
      {vertical, {kGroupV, 5023, "5007", kEditV, kSpinV, kUnitV, kRangeV, "-32 ... +32 mm"}}};
  for (const auto& [box, ids] : boxes) {
    // Everything but the range text is placed from the group's corner; the range text takes its
    // height from the box, as its distance from the edit may differ between pages.
    const int left = box.group.x, top = box.group.y;
    t.controls.push_back({ids.group, ControlKind::GroupBox, box.caption, box.group});
    t.controls.push_back({ids.picture, ControlKind::Picture, ids.image, {left + 6, top + 11, 20, 20}});
    t.controls.push_back({ids.edit, ControlKind::Edit, "", {left + 34, top + 14, 36, 12}});
    t.controls.push_back({ids.spin, ControlKind::UpDown, "", {left + 70, top + 14, 10, 12},
                          platform::ui::style::NoBuddyInt, true, true, false, ids.edit});
    t.controls.push_back({ids.unit, ControlKind::Static, "mm", {left + 84, top + 16, 20, 8}});
    t.controls.push_back({ids.range, ControlKind::Static, ids.rangeText, {left + 34, box.rangeTop, 80, 8}});
  }
}

// Must run before values are loaded or read, since it ties the edits to the page's controls. The
// limits are the same on both sides of 0: 8 mm across and 32 mm down.
void PrintOffsets::Attach(ClumoPropPage& page) {
  for (auto [edit, spin, id, spinId, limit] :
       {std::tuple{&m_offsetH, &m_spinH, kEditH, kSpinH, 8.0}, std::tuple{&m_offsetV, &m_spinV, kEditV, kSpinV, 32.0}}) {
    edit->Attach(page, id);
    edit->SetDecimals(1);
    edit->SetStep(0.1);
    edit->SetRange(-limit, limit);
    spin->Attach(page, spinId, *edit);
  }
}

void PrintOffsets::Load(ClumoRegistry& file, LONG resolution) {
  std::string v;
  if (resolution <= 0) return;  // no conversion without a resolution: the edits keep their values
  // A missing key leaves its edit as it was, so a caller that wants 0 in that case must clear the
  // edits first.
  if (file.GetValue(kOffsetHKey, v)) m_offsetH.SetValue(TextToMm(v, resolution));
  if (file.GetValue(kOffsetVKey, v)) m_offsetV.SetValue(TextToMm(v, resolution));
}

void PrintOffsets::Save(ClumoRegistry& file, LONG resolution) const {
  // Without a resolution no millimetres convert to dots: the stored offsets stay.
  if (resolution <= 0) return;
  file.SetValue(kOffsetHKey, ClumoPropPage::DotsText(resolution, m_offsetH.GetValue()).c_str());
  file.SetValue(kOffsetVKey, ClumoPropPage::DotsText(resolution, m_offsetV.GetValue()).c_str());
}

void PrintOffsets::Clear() {
  m_offsetH.SetValue(0.0);
  m_offsetV.SetValue(0.0);
}

void PrintOffsets::Normalise() {
  m_offsetH.SetValue(m_offsetH.GetValue());
  m_offsetV.SetValue(m_offsetV.GetValue());
}

void RefreshFeedText(ClumoPropPage& page) {
  // The slider counts tenths of a millimetre: position 15 reads "1.5 mm".
  page.set_text(kFeedText, FormatFixed(page.pos(kFeedSlider), 1, " mm"));
}

void SnapFeedSlider(ClumoPropPage& page, int snap) {
  // With a snap of 2 the positions -2 to 2 become 0 and 3 stays. The text is refreshed afterwards,
  // so it shows the position after the snap.
  if (page.pos(kFeedSlider) >= -snap && page.pos(kFeedSlider) <= snap) page.set_pos(kFeedSlider, 0);
  RefreshFeedText(page);
}

void DefaultFormChoice::AddControls(platform::ui::DialogTemplate& t, const char* caption, int left, int top) {
  using platform::ui::ControlKind;
  t.controls.push_back({kGroupLabel, ControlKind::GroupBox, caption, {left, top, 124, 40}});
  t.controls.push_back(
      {kFormList, ControlKind::DropDownList, "", {left + 6, top + 12, 90, 80}, platform::ui::style::Sorted});
  t.controls.push_back({kPreferences, ControlKind::PushButton, "", {left + 100, top + 11, 18, 16}});
  // Created invisible; the text is still set whenever the current form is looked up.
  t.controls.push_back({kDebugText, ControlKind::Static, "", {left + 6, top + 28, 110, 8}, 0, false});
}

// Three cases meet here: a known form is passed on with its number, an empty name goes on without
// a form found, and an unknown name ends the call early, with or without an error box as the model
// says.
bool DefaultFormChoice::ApplyFormToPrinter(const std::string& formName) {
  FormChoice choice;
  choice.name = formName;
  if (ClumoLabel* label = m_labels.FindLabel(formName)) {
    choice.found = true;
    choice.number = label->m_nNumber;
  } else if (!formName.empty()) {
    if (!m_model.refuseUnknownForm) return true;  // a name that is no label form is ignored
    m_page.message_box(
        LanguageText(PanelText::FormNotFound) + platform::format("\r\nRange: %u < x < %u / %u < y < %u", kLabelMinWidth,
                                                                 kLabelMaxWidth, kLabelMinHeight, kLabelMaxHeight),
        LanguageText(PanelText::ErrorCaption), platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  switch (StoreDefaultForm(m_page, choice, m_model.fieldMask)) {
    case ApplyOutcome::kStored:
      FillFormList();
      m_page.OnChange();
      return true;
    // Nothing was stored in these cases, yet they count as done: no message appears, the page is
    // not marked as changed and the list is not refilled.
    case ApplyOutcome::kCancelled:
    case ApplyOutcome::kNoPrinterInfo:
    case ApplyOutcome::kNotStored:
      return true;
    case ApplyOutcome::kOpenFailed:
      // Only a failed open reaches the error box below.
      break;
  }
  m_page.message_box(LanguageText(PanelText::NotSaved), LanguageText(PanelText::ErrorCaption),
                     platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

void DefaultFormChoice::FillFormList() {
  // Without a current printer the label manager keeps the name it had.
  if (const std::string* name = m_page.Sheet().GetCurrentPrinterName()) m_labels.m_strPrinterName = *name;
  m_labels.ReadLabelsFromSystem();
  m_page.reset_content(kFormList);
  for (const auto& [name, label] : m_labels.Labels()) m_page.add_string(kFormList, label->m_strName);
  const std::string current = GetCurrentFormName();
  int index = -1;
  // The list is sorted, so the place is sought among the control's own texts instead of being
  // counted while adding.
  for (int i = 0; i < m_page.count(kFormList); ++i)
    if (m_page.item_text(kFormList, i) == current) index = i;
  // A current form that is not among the label forms is added, so the selection below always has
  // an entry to point to.
  if (index < 0) index = m_page.add_string(kFormList, current);
  m_page.set_cur_sel(kFormList, index);
}

std::string DefaultFormChoice::GetCurrentFormName() {
  std::string debug;
  std::string name = CurrentFormName(m_page, m_labels, m_model.maximumForm, &debug);
  // An empty debug text leaves the earlier one standing.
  if (!debug.empty()) m_page.set_text(kDebugText, debug);
  return name;
}

std::string DefaultFormChoice::ListedForm() const { return m_page.text(kFormList); }

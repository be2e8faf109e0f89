// The label-form editor.
#include "pages/form_editor.h"

#include <tuple>

#include "platform/text.h"
#include "trimpanel_shared/language_texts.h"
#include "trimpanel_shared/security_mgr.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;

namespace {
// Lets the user edit one label form in a modal dialog, working on the caller's form through a
// pointer held only while the dialog runs. Starting the dialog copies name and sizes into the
// controls, and only OK copies them back, so Cancel leaves the form as it was. For a new form each
// size change writes a fresh name, until the name field gets the focus.
enum : int {
  kNameLabel = 5041, kName = 5042, kHeight = 5043, kWidth = 5044, kSizeLabel = 5045, kHeightSpin = 5046,
  kWidthSpin = 5047, kHeightRange = 5050, kWidthRange = 5051, kPicture = 5052,
};

}  // namespace

// A name of blanks and tabs only gives an empty string. In " A b " the first other character is at
// 1 and the last at 3, so 3 characters are taken: "A b", with the inner blank kept.
std::string TrimFormName(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

void AddFormEditorTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kFormEditorTemplate;
  t.caption = "Form";
  t.rect = {0, 0, 312, 151};
  auto add = [&](ControlTemplate c) { t.controls.push_back(std::move(c)); };
  add({kNameLabel, ControlKind::Static, "", {7, 9, 60, 8}});
  add({kName, ControlKind::Edit, "", {70, 7, 150, 12}, 0, true, true, false, 0, 31});
  add({kSizeLabel, ControlKind::Static, "", {7, 30, 60, 8}});
  add({kHeight, ControlKind::Edit, "", {70, 28, 40, 12}});
  // The last value ties the spin to its edit by control id.
  add({kHeightSpin, ControlKind::UpDown, "", {110, 28, 10, 12}, st::NoBuddyInt, true, true, false, kHeight});
  add({kHeightRange, ControlKind::Static, "", {124, 30, 60, 8}});
  add({kWidth, ControlKind::Edit, "", {70, 46, 40, 12}});
  add({kWidthSpin, ControlKind::UpDown, "", {110, 46, 10, 12}, st::NoBuddyInt, true, true, false, kWidth});
  add({kWidthRange, ControlKind::Static, "", {124, 48, 60, 8}});
  add({kPicture, ControlKind::Picture, "2014", {200, 28, 100, 90}});
  add({platform::ui::IDOK_BUTTON, ControlKind::PushButton, "OK", {196, 130, 50, 14}, st::DefaultButton});
  add({platform::ui::IDCANCEL_BUTTON, ControlKind::PushButton, "Abbrechen", {255, 130, 50, 14}});
  templates.add(std::move(t));
}

CDlgFormEditor::CDlgFormEditor(platform::ui::Ui& ui, const CLumoSecurityMgr& security, platform::ui::Dialog* owner)
    : Dialog(ui, kFormEditorTemplate, owner), m_security(security) {
  on(EventKind::TextChange, kHeight, [this] { OnSizeChange(); });
  on(EventKind::TextChange, kWidth, [this] { OnSizeChange(); });
  on(EventKind::Focus, kName, [this] { OnNameFocus(); });
  on(EventKind::Click, platform::ui::IDOK_BUTTON, [this] { on_ok(); });
  on(EventKind::Click, platform::ui::IDCANCEL_BUTTON, [this] { on_cancel(); });
}

// The form must outlive this call. The pointer is dropped afterwards, so later calls on the dialog
// cannot reach a form the caller may have destroyed.
int CDlgFormEditor::Edit(ClumoLabel& form, bool isNew) {
  m_pForm = &form;
  m_bNew = isNew;
  const int result = do_modal();
  m_pForm = nullptr;
  return result;
}

bool CDlgFormEditor::on_init_dialog() {
  set_caption(LanguageText(PanelText::FormEditorCaption));
  set_text(kNameLabel, LanguageText(PanelText::FormName));
  set_text(kSizeLabel, LanguageText(PanelText::FormSize));
  set_text(kName, m_pForm ? m_pForm->m_strName : "");
  // The limits are written here as text and again as numbers in the loop below; both places must
  // be changed together.
  set_text(kHeightRange, platform::format("%d .. %d mm", 20, 500));
  set_text(kWidthRange, platform::format("%d .. %d mm", 30, 168));
  const bool automatic = m_bNew;
  m_bNew = false;  // the initial values do not rename the form
  for (auto [edit, spin, id, spinId, lo, hi] :
       {std::tuple{&m_height, &m_heightSpin, int(kHeight), int(kHeightSpin), 20.0, 500.0},
        std::tuple{&m_width, &m_widthSpin, int(kWidth), int(kWidthSpin), 30.0, 168.0}}) {
    edit->Attach(*this, id);
    edit->SetDecimals(1);
    edit->SetStep(1.0);
    edit->SetRange(lo, hi);
    spin->Attach(*this, spinId, *edit);
  }
  if (m_pForm) {
    // The form holds thousandths of a millimetre: 100500 shows as 100.5.
    m_height.SetValue(m_pForm->m_nHeight * 0.001);
    m_width.SetValue(m_pForm->m_nWidth * 0.001);
  }
  // Restored only after both sizes are set, so that the next size change renames a new form.
  m_bNew = automatic;
  // An existing form can be renamed only with full access, while the name of a new one is always
  // open.
  enable(kName, automatic || m_security.IsFullAccess());
  set_focus(kWidth);
  return true;
}

// The user turns to the name: from now on it changes only by typing.
void CDlgFormEditor::OnNameFocus() { m_bNew = false; }

void CDlgFormEditor::OnSizeChange() {
  if (!m_bNew) return;
  // Whole millimetres, width first, rounded by adding a half before the cut: 99.4 gives 99 and
  // 99.5 gives 100.
  set_text(kName, platform::format(kNewLabelFormName, static_cast<int>(m_width.GetValue() + 0.5),
                                   static_cast<int>(m_height.GetValue() + 0.5)));
}

void CDlgFormEditor::on_ok() {
  if (m_pForm) {
    // Back to thousandths of a millimetre: 100.5 is stored as 100500.
    m_pForm->m_nHeight = static_cast<DWORD>(m_height.GetValue() * 1000);
    m_pForm->m_nWidth = static_cast<DWORD>(m_width.GetValue() * 1000);
    m_pForm->m_strName = TrimFormName(text(kName));
  }
  end_dialog(platform::ui::IDOK_BUTTON);
}

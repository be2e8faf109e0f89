// The label-forms page.
#include "pages/page_forms.h"

#include <algorithm>

#include "app/trimpanel_app.h"
#include "pages/form_editor.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;

namespace {
enum : int { kList = 5040, kAdd = 5035, kDelete = 5036, kChange = 5037 };

}  // namespace

void AddFormsTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kFormsTemplate;
  t.caption = "Forms";
  t.rect = {0, 0, 267, 181};
  // The list and its buttons are made hidden and disabled.
  t.controls.push_back({kList, ControlKind::ListView, "", {7, 7, 225, 167},
                            st::Report | st::Sorted | st::EditLabels, false, false});
  t.controls.push_back({kAdd, ControlKind::PushButton, "", {238, 7, 22, 20}, 0, false, false});
  t.controls.push_back({kChange, ControlKind::PushButton, "", {238, 31, 22, 20}, 0, false, false});
  t.controls.push_back({kDelete, ControlKind::PushButton, "", {238, 55, 22, 20}, 0, false, false});
  templates.add(std::move(t));
}

ClumoPropPageForms::ClumoPropPageForms(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kFormsTemplate, sheet), m_labels(sheet.App().m_securityMgr) {
  using platform::ui::EventKind;
  on(EventKind::Click, kAdd, [this] { OnAdd(); });
  on(EventKind::Click, kChange, [this] { OnChangeForm(); });
  on(EventKind::Click, kDelete, [this] { OnDelete(); });
  on(EventKind::SelChange, kList, [this] { UpdateButtons(); });
  // A double click reaches the list even when the Change button is disabled, and OnChangeForm does
  // not test the rights itself, so the test is made here.
  on(EventKind::DoubleClick, kList, [this] {
    if (App().m_securityMgr.IsFullAccess()) OnChangeForm();
  });
  // The two label-edit handlers return an answer to the list: whether the edit may start, and
  // whether the typed text is to be taken over.
  on(EventKind::BeginLabelEdit, kList, [this](const platform::ui::Event&) { return OnBeginLabelEdit(); });
  on(EventKind::EndLabelEdit, kList,
     [this](const platform::ui::Event& e) { return OnEndLabelEdit(static_cast<int>(e.item), e.text); });
}

// Every real change to the forms goes through here or sets the same flag itself. m_bDirty is kept
// apart from the sheet's modified mark because starting an in-place edit sets only the mark, while
// on_apply writes the forms only when m_bDirty is set.
void ClumoPropPageForms::changed() {
  OnChange();
  m_bDirty = true;
}

// Finds the row by name, since FillList rebuilds and sorts the list and an earlier row index no
// longer fits. A name that is not listed selects nothing, and the buttons are updated either way.
void ClumoPropPageForms::SelectListRow(const std::string& name) {
  for (int i = 0; i < row_count(kList); ++i)
    if (row_text(kList, i, 0) == name) set_cur_sel(kList, i);
  UpdateButtons();
}

void ClumoPropPageForms::UpdateButtons() {
  const bool rights = cur_sel(kList) >= 0 && App().m_securityMgr.IsFullAccess();
  enable(kChange, rights);
  enable(kDelete, rights);
}

void ClumoPropPageForms::OnAdd() {
  ClumoLabel form("ORVANTA", 30000, 20000, FORM_PRINTER, 0);
  CDlgFormEditor editor(ui(), App().m_securityMgr, this);
  for (;;) {
    if (editor.Edit(form, true) != platform::ui::IDOK_BUTTON) return;
    if (!m_labels.FormExists(form.m_strName)) break;
    message_box(LanguageText(PanelText::FormExists), LanguageText(PanelText::FormExistsCaption),
                platform::MB_OK | platform::MB_ICONWARNING);
  }
  const std::string name = form.m_strName;
  // The manager gets its own heap copy and owns it; the local form ends with this method.
  m_labels.AddLabel(std::make_unique<ClumoLabel>(form));
  FillList();
  SelectListRow(name);
  changed();
  set_focus(kList);
}

void ClumoPropPageForms::OnChangeForm() {
  const int row = cur_sel(kList);
  if (row < 0) return;
  const std::string oldName = row_text(kList, row, 0);
  // This is the manager's own object, not a copy, so what the editor writes takes effect in the
  // label at once. That is why the old name is kept for comparing and for undoing.
  ClumoLabel* form = m_labels.FindLabel(oldName);
  if (!form) return;
  CDlgFormEditor editor(ui(), App().m_securityMgr, this);
  for (;;) {
    if (editor.Edit(*form, false) != platform::ui::IDOK_BUTTON) return;
    // The unchanged name has to be tested first, because the form itself would otherwise be found
    // as the existing one.
    if (form->m_strName == oldName) break;
    if (m_labels.FormExists(form->m_strName)) {
      message_box(LanguageText(PanelText::FormExists), LanguageText(PanelText::FormExistsCaption),
                  platform::MB_OK | platform::MB_ICONWARNING);
      // The old name goes back before the editor opens again, so the label does not keep a name
      // that belongs to another form.
      form->m_strName = oldName;
      continue;
    }
    // Refusing the rename undoes only the name. Changed sizes stay, so the page is still marked as
    // changed below.
    if (!ConfirmRename()) form->m_strName = oldName;
    break;
  }
  const std::string name = form->m_strName;
  // RenameLabel is given the old name after the label already carries the new one. OnEndLabelEdit
  // follows the same order.
  if (name != oldName) m_labels.RenameLabel(oldName);
  FillList();
  SelectListRow(name);
  changed();
}

bool ClumoPropPageForms::ConfirmRename() {
  return message_box(LanguageText(PanelText::RenameQuestion), LanguageText(PanelText::RenameCaption),
                     platform::MB_OKCANCEL | platform::MB_ICONWARNING) == platform::IDOK;
}

bool ClumoPropPageForms::ConfirmDelete() {
  return message_box(LanguageText(PanelText::DeleteFormQuestion), LanguageText(PanelText::DeleteFormCaption),
                     platform::MB_OKCANCEL | platform::MB_ICONWARNING) == platform::IDOK;
}

// Only a user with full access renames forms in the list.
bool ClumoPropPageForms::OnBeginLabelEdit() {
  if (!App().m_securityMgr.IsFullAccess()) return false;
  // The page is marked as changed as soon as the edit starts. Each way out of OnEndLabelEdit
  // without a rename takes this back.
  OnChange();
  return true;
}

// The page writes the row's text itself (the name trimmed) and so answers false:
// the edited text as typed never reaches the row.
bool ClumoPropPageForms::OnEndLabelEdit(int row, const std::string& text) {
  const std::string oldName = row_text(kList, row, 0);
  // The comparison uses the trimmed name, so typing spaces around an unchanged name is no rename
  // and asks no question.
  const std::string name = TrimFormName(text);
  if (name == oldName) {
    // Sets the mark back to what it was worth before the edit: it goes out if nothing else is
    // pending and stays if an earlier change still has to be written.
    set_modified(m_bDirty);
    return false;
  }
  // An empty name is no form name: the old one stays.
  ClumoLabel* form = m_labels.FindLabel(oldName);
  if (!form || name.empty()) {
    set_modified(m_bDirty);
    return false;
  }
  if (m_labels.FormExists(name)) {
    message_box(LanguageText(PanelText::FormExists), LanguageText(PanelText::FormExistsCaption),
                platform::MB_OK | platform::MB_ICONWARNING);
    set_modified(m_bDirty);
    return false;
  }
  if (!ConfirmRename()) {
    set_modified(m_bDirty);
    return false;
  }
  form->m_strName = name;
  m_labels.RenameLabel(oldName);
  // Only this row's text is replaced. The list is not filled or sorted again, so the row keeps its
  // place until the next FillList.
  set_item_text(kList, row, 0, name);
  changed();
  return false;
}

void ClumoPropPageForms::OnDelete() {
  const int row = cur_sel(kList);
  if (row < 0) return;
  if (!ConfirmDelete()) return;
  // The name is read from the row before FillList clears the list. The selected row is the only
  // link to the form.
  m_labels.DeleteLabel(row_text(kList, row, 0));
  FillList();
  changed();
}

bool ClumoPropPageForms::on_init_dialog() {
  // The printer name is set first, because the manager is asked further down whether it can open
  // the printer.
  m_labels.m_strPrinterName = Sheet().GetFormsPrinterName();
  insert_column(kList, 0, LanguageText(PanelText::FormName));
  insert_column(kList, 1, LanguageText(PanelText::FormWidth));
  insert_column(kList, 2, LanguageText(PanelText::FormHeight));
  set_image(kAdd, 2021);
  set_image(kChange, 2020);
  set_image(kDelete, 2022);
  // The Add button gets its state here and not in UpdateButtons, since it does not depend on a
  // selected row.
  enable(kAdd, m_labels.CanOpenPrinter() && CanChange());
  enable(kChange, false);
  enable(kDelete, false);
  m_bDirty = false;
  return true;
}

// Rebuilds the list from the manager's labels. Clearing the rows loses the selection, so callers
// that want one select by name afterwards. Sizes are shown with one decimal and the program's own
// separator: 30000 becomes "30.0", or "30,0" with a comma.
void ClumoPropPageForms::FillList() {
  delete_all_rows(kList);
  const char sep = App().m_cDecimalSeparator;
  auto mm = [sep](DWORD thousandths) {
    std::string s = platform::format("%1.1f", thousandths * 0.001);
    std::replace(s.begin(), s.end(), '.', sep);
    return s;
  };
  for (const auto& [name, label] : m_labels.Labels()) {
    // The list has a sorting style, so the row may not land at the end as asked; the returned
    // index is the one to use for the other columns.
    const int row = insert_row(kList, row_count(kList), label->m_strName);
    set_item_text(kList, row, 1, mm(label->m_nWidth));
    set_item_text(kList, row, 2, mm(label->m_nHeight));
  }
  sort_rows(kList, 0);
}

// Ignores the node. The forms are read for the printer name that on_init_dialog or the last
// SaveSettings gave to the manager.
void ClumoPropPageForms::LoadSettings(const ClumoPrinterNode&) {
  m_labels.ReadLabelsFromSystem();
  FillList();
}

// There are no built-in default forms: the defaults are the forms read anew from the system. The
// page still counts as changed afterwards, so the next apply writes them.
void ClumoPropPageForms::ShowDefaults(const ClumoPrinterNode& node) {
  LoadSettings(node);
  // The list was filled anew without a selection: nothing to change or delete.
  UpdateButtons();
  OnChange();
  m_bDirty = true;
}

void ClumoPropPageForms::SaveSettings(const ClumoPrinterNode&, bool, bool) {
  // Asked again at each save, as the answer may differ from the one given when the page was
  // created.
  m_labels.m_strPrinterName = Sheet().GetFormsPrinterName();
  m_labels.WriteLabelsToSystem();
}

bool ClumoPropPageForms::on_apply() {
  // The page is shown without a printer node, where the shared handling saves
  // nothing: changed forms are written here so they are not lost.
  if (m_bDirty) SaveSettings(ClumoPrinterNode{}, false, false);
  else ClumoPropPage::on_apply();
  // Cleared after either branch, so a second apply without a new change does not write the forms
  // again. The two buttons stay off until UpdateButtons runs again, for example on a new
  // selection.
  m_bDirty = false;
  enable(kChange, false);
  enable(kDelete, false);
  return true;
}

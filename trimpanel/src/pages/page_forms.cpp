// The label-forms page.
#include "pages/page_forms.h"

#include <algorithm>

#include "app/trimpanel_app.h"
#include "platform/text.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;

namespace {
enum : int { kList = 5040, kAdd = 5035, kDelete = 5036, kChange = 5037 };

std::string lang(unsigned n) {
  std::string s;
  return LoadLanguageString(n, s);
}
}  // namespace

void AddFormsTemplate(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlTemplate;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = kFormsTemplate;
  t.caption = "Forms";
  t.rect = {0, 0, 267, 181};
  // The list and its buttons are made hidden and disabled.
  t.controls.push_back({kList, ControlKind::ListView, "", {7, 7, 225, 167}, st::Report | st::Sorted, false, false});
  t.controls.push_back({kAdd, ControlKind::PushButton, "", {238, 7, 22, 20}, 0, false, false});
  t.controls.push_back({kChange, ControlKind::PushButton, "", {238, 31, 22, 20}, 0, false, false});
  t.controls.push_back({kDelete, ControlKind::PushButton, "", {238, 55, 22, 20}, 0, false, false});
  templates.add(std::move(t));
}

ClumoPropPageForms::ClumoPropPageForms(platform::ui::Ui& ui, ClumoPropertySheet& sheet)
    : ClumoPropPage(ui, kFormsTemplate, sheet), m_labels(sheet.App().m_securityMgr) {}

bool ClumoPropPageForms::on_init_dialog() {
  m_labels.m_strPrinterName = Sheet().GetFormsPrinterName();
  insert_column(kList, 0, lang(139));
  insert_column(kList, 1, lang(140));
  insert_column(kList, 2, lang(141));
  set_image(kAdd, 2021);
  set_image(kChange, 2020);
  set_image(kDelete, 2022);
  m_bDirty = false;
  return true;
}

void ClumoPropPageForms::FillList() {
  delete_all_rows(kList);
  const char sep = App().m_cDecimalSeparator;
  auto mm = [sep](DWORD thousandths) {
    std::string s = platform::format("%1.1f", thousandths * 0.001);
    std::replace(s.begin(), s.end(), '.', sep);
    return s;
  };
  for (const auto& [name, label] : m_labels.Labels()) {
    const int row = insert_row(kList, row_count(kList), label->m_strName);
    set_item_text(kList, row, 1, mm(label->m_nWidth));
    set_item_text(kList, row, 2, mm(label->m_nHeight));
  }
  sort_rows(kList, 0);
}

void ClumoPropPageForms::LoadSettings(const ClumoPrinterNode&) {
  m_labels.ReadLabelsFromSystem();
  FillList();
}

void ClumoPropPageForms::ShowDefaults(const ClumoPrinterNode& node) {
  LoadSettings(node);
  OnChange();
  m_bDirty = true;
}

void ClumoPropPageForms::SaveSettings(const ClumoPrinterNode&, bool, bool) {
  m_labels.m_strPrinterName = Sheet().GetFormsPrinterName();
  m_labels.WriteLabelsToSystem();
}

bool ClumoPropPageForms::on_apply() {
  ClumoPropPage::on_apply();
  m_bDirty = false;
  enable(kChange, false);
  enable(kDelete, false);
  return true;
}

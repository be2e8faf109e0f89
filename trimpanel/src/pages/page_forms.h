// The label-forms page the sheet shows for the root and for printers of other
// computers. Its list and buttons are hidden; the page shows empty.
#pragma once
#include "forms/label_mgr.h"
#include "sheet/prop_page.h"

inline constexpr int kFormsTemplate = 2012;

void AddFormsTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageForms : public ClumoPropPage {
 public:
  ClumoPropPageForms(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  bool on_apply() override;
  void ShowDefaults(const ClumoPrinterNode& node) override;
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) override;
  void UpdateControls() override {}

  void FillList();
  void OnAdd();
  void OnChangeForm();
  void OnDelete();
  void UpdateButtons();
  // In-place rename in the list.
  bool OnBeginLabelEdit();
  bool OnEndLabelEdit(int row, const std::string& text);
  const ClumoLabelMgr& Labels() const { return m_labels; }

 private:
  void SelectListRow(const std::string& name);
  void changed();
  bool ConfirmRename();
  bool ConfirmDelete();

  ClumoLabelMgr m_labels;
  bool m_bDirty = false;
};

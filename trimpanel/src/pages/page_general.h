// The General page of the 80/160 models and the labelling machines: output mode,
// print technique, peel-off light barrier, label feed, print-image offsets (keys of
// the printer definition file) and the printer's default label form (spooler).
#pragma once
#include <string>

#include "pages/general_page_parts.h"
#include "sheet/prop_page.h"

inline constexpr int kGeneralTemplate = 2002;

void AddGeneralTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageGeneral : public ClumoPropPage {
 public:
  ClumoPropPageGeneral(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode& node) override;
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) override;
  void UpdateControls() override;

  bool IsOutputModeOne() const { return m_bOutputModeOne; }
  bool ApplyFormToPrinter(const std::string& formName) { return m_forms.ApplyFormToPrinter(formName); }
  void FillFormList() { m_forms.FillFormList(); }
  std::string GetCurrentFormName() { return m_forms.GetCurrentFormName(); }
  void OnChooseForm();
  // Peel-off maximum from the resolution: limit text and slider range.
  void SetFeedLimit(LONG resolution);

  const ClumoLabelMgr& Labels() const { return m_forms.Labels(); }

 private:
  void SetOutputMode(const std::string& value);
  void OnHScroll(const platform::ui::Event& e);
  void OnOutputMode();
  void membersToControls();
  void controlsToMembers();

  int m_nOutputMode = -1;
  bool m_bBackingPaper = false;
  bool m_bOutputModeOne = false;
  bool m_bPrintTechnique = false;
  int m_nLightBarrier = -1;
  int m_nFeed = 0;
  PrintOffsets m_offsets;
  DefaultFormChoice m_forms;
};

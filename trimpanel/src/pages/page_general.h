// The General page of the 80/160 models and the labelling machines: output mode,
// print technique, peel-off light barrier, label feed, print-image offsets (keys of
// the printer definition file) and the printer's default label form (spooler).
#pragma once
#include <string>

#include "forms/label_mgr.h"
#include "sheet/prop_page.h"
#include "trimpanel_shared/num_edit.h"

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
  bool ApplyFormToPrinter(const std::string& formName);
  void FillFormList();
  std::string GetCurrentFormName();
  void OnChooseForm();
  // Peel-off maximum from the resolution: limit text and slider range.
  void SetFeedLimit(LONG resolution);

  const ClumoLabelMgr& Labels() const { return m_labels; }

 private:
  void SetOutputMode(const std::string& value);
  void OnHScroll(const platform::ui::Event& e);
  void OnOutputMode();
  void membersToControls();
  void controlsToMembers();
  void refreshFeedText();

  int m_nOutputMode = -1;
  bool m_bBackingPaper = false;
  bool m_bOutputModeOne = false;
  bool m_bPrintTechnique = false;
  int m_nLightBarrier = -1;
  int m_nFeed = 0;
  CNumEdit m_offsetH;
  CNumEdit m_offsetV;
  CNumSpin m_spinH;
  CNumSpin m_spinV;
  ClumoLabelMgr m_labels;
};

// The General page of the compact 58 model: output mode, automatic or manual feed
// with the peel-off edge, print-image offsets and the default label form.
#pragma once
#include <string>

#include "pages/general_page_parts.h"
#include "sheet/prop_page.h"

// Declares a page that holds its settings twice, as controls and as members: LoadSettings and
// ShowDefaults set members and push them out, while UpdateControls and SaveSettings read the
// controls back in.
inline constexpr int kGeneral58Template = 2025;

void AddGeneral58Template(platform::ui::TemplateSet& templates);

class Clumo58PropPageGeneral : public ClumoPropPage {
 public:
  Clumo58PropPageGeneral(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode& node) override;
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) override;
  void UpdateControls() override;

  bool ApplyFormToPrinter(const std::string& formName) { return m_forms.ApplyFormToPrinter(formName); }
  void FillFormList() { m_forms.FillFormList(); }
  std::string GetCurrentFormName() { return m_forms.GetCurrentFormName(); }
  void OnChooseForm() { ApplyFormToPrinter(""); }
  bool IsOutputModeOne() const { return m_bOutputModeOne; }

 private:
  void SetOutputMode(const std::string& value);
  void OnHScroll(const platform::ui::Event& e);
  void OnOutputMode();
  void OnFeedMode();
  void modeChanged();
  void membersToControls();
  void controlsToMembers();

  // 0 is mode one, 1 is mode two, -1 means that neither button is checked.
  int m_nOutputMode = -1;
  bool m_bOutputModeOne = false;
  // 0 is automatic, 1 is manual, -1 means that neither button is checked.
  int m_nFeedMode = -1;
  bool m_bAutomaticFeed = true;
  // Slider position in tenths of a millimetre, 0 to 630.
  int m_nFeed = 0;
  PrintOffsets m_offsets;
  DefaultFormChoice m_forms;
};

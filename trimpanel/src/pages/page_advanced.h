// The Advanced page: print speed, light-barrier front-edge offset, reverse mode,
// 180-degree label turn, print saturation and the cutter.
#pragma once
#include <string>

#include "sheet/prop_page.h"
#include "trimpanel_shared/num_edit.h"

inline constexpr int kAdvancedTemplate = 2003;

void AddAdvancedTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageAdvanced : public ClumoPropPage {
 public:
  ClumoPropPageAdvanced(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode& node) override;
  void LoadSettings(const ClumoPrinterNode& node) override;
  // The output mode and the cutter state come in as arguments, so the caller decides what they are
  // for this save.
  void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) override;
  void UpdateControls() override;

  // Returns the member as it stands and does not look at the control, so the answer is as fresh as
  // the last write to the member.
  bool IsCutterPresent() const { return m_bCutterPresent; }
  void SetCutterMode(const std::string& value);

 private:
  void OnHScroll(const platform::ui::Event& e);
  void OnCutterPresent();
  void OnCutterActive();
  void membersToControls();
  void controlsToMembers();
  void refreshTexts();

  int m_nSpeed = 150;
  int m_n180 = -1;
  int m_nReverse = -1;
  int m_nSaturation = 0;
  bool m_bCutterPresent = false;
  bool m_bCutterActive = false;
  bool m_b180Shown = true;
  // Declared before its spin, so it is constructed first and destroyed last; keep this order while
  // the spin works on the edit.
  CNumEdit m_edgeOffset;
  CNumSpin m_edgeSpin;
};

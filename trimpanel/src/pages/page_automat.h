// The Automat page: the labelling-machine sequence and, while it is on, the
// remote operating mode, labelling side, layout and logo numbers.
#pragma once
#include "sheet/prop_page.h"
#include "trimpanel_shared/num_edit.h"

inline constexpr int kAutomatTemplate = 2030;

void AddAutomatTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageAutomat : public ClumoPropPage {
 public:
  ClumoPropPageAutomat(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode& node) override;
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) override;
  void UpdateControls() override;

  bool SequenceOn() const { return m_bSequenceOn; }

 private:
  void OnAutomat();
  void OnRemoteMode();
  void membersToControls();
  void controlsToMembers();

  bool m_bSequenceOn = true;
  bool m_bLabellingMachine = false;
  int m_nRemote = -1;
  int m_nSide = -1;
  double m_dLayout = 250;
  double m_dLogo = 99;
  CNumEdit m_layout;
  CNumEdit m_logo;
  CNumSpin m_layoutSpin;
  CNumSpin m_logoSpin;
};

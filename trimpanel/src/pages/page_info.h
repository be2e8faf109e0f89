// The Info page: what the system knows of the selected printer, with the starts of
// the port tool and of the resolution choice. The 58 model shows the same page.
#pragma once
#include <string>

#include "sheet/prop_page.h"

inline constexpr int kInfoTemplate = 2011;

void AddInfoTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageInfo : public ClumoPropPage {
 public:
  ClumoPropPageInfo(platform::ui::Ui& ui, ClumoPropertySheet& sheet, bool model58);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode&) override {}
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode&, bool, bool) override {}
  void UpdateControls() override {}

  void OnChooseResolution();
  void ShowResolution(LONG resolution);
  bool Is58() const { return m_b58; }

 protected:
  bool on_set_active() override;

 private:
  void membersToControls();

  bool m_b58;
  std::string m_strWidth, m_strDpmm, m_strDpi, m_strName, m_strDriver, m_strPort, m_strMonitor, m_strSelectable;
};

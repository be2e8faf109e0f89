// The Info page: what the system knows of the selected printer, with the starts of
// the port tool and of the resolution choice. The 58 model shows the same page as
// a class of its own (Clumo58PropPageInfo), so the sheet's two page sets never
// share a page object.
#pragma once
#include <string>

#include "sheet/prop_page.h"

inline constexpr int kInfoTemplate = 2011;

void AddInfoTemplate(platform::ui::TemplateSet& templates);

class ClumoPropPageInfo : public ClumoPropPage {
 public:
  ClumoPropPageInfo(platform::ui::Ui& ui, ClumoPropertySheet& sheet);

  bool on_init_dialog() override;
  void ShowDefaults(const ClumoPrinterNode&) override {}
  void LoadSettings(const ClumoPrinterNode& node) override;
  void SaveSettings(const ClumoPrinterNode&, bool, bool) override {}
  void UpdateControls() override {}

  void OnConfigurePort();
  void OnChooseResolution();
  void ShowResolution(LONG resolution);

 protected:
  bool on_set_active() override;

 private:
  void membersToControls();

  std::string m_strWidth, m_strDpmm, m_strDpi, m_strName, m_strDriver, m_strPort, m_strMonitor, m_strSelectable;
};

// The Info page of the 58 model: the same dialog and behaviour.
class Clumo58PropPageInfo : public ClumoPropPageInfo {
 public:
  using ClumoPropPageInfo::ClumoPropPageInfo;
};

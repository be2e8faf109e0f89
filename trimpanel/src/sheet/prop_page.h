// The base of the sheet's settings pages: the four operations every page has
// (defaults, load, save, enabling), the shared Apply handling and the unit
// conversions between definition-file values (dots) and millimetres.
#pragma once
#include <string>

#include "platform/ui/property_sheet.h"
#include "sheet/printer_node.h"

class ClumoPropertySheet;
class CTrimpanelApp;

class ClumoPropPage : public platform::ui::PropertyPage {
 public:
  ClumoPropPage(platform::ui::Ui& ui, int template_id, ClumoPropertySheet& sheet)
      : PropertyPage(ui, template_id), m_sheet(sheet) {}

  virtual void ShowDefaults(const ClumoPrinterNode& node) = 0;
  virtual void LoadSettings(const ClumoPrinterNode& node) = 0;
  virtual void SaveSettings(const ClumoPrinterNode& node, bool outputModeOne, bool cutter) = 0;
  virtual void UpdateControls() = 0;

  // Saves through SaveSettings when the definition file can be written, reloads
  // otherwise; never keeps the sheet open.
  bool on_apply() override;
  void on_set_active_hook() { if (created()) UpdateControls(); }

  // Marks the page changed (the sheet's Apply button is enabled).
  void OnChange() { set_modified(true); }
  // True when the sheet's current printer opens for administration.
  bool CanAdministerPrinter() const;

  ClumoPropertySheet& Sheet() const { return m_sheet; }
  CTrimpanelApp& App() const;
  bool CanChange() const;

  // "%0.1f" of number x factor x 0.1.
  static std::string DotsText(double number, double factor);
  // The text's number x 10 / factor, truncated toward zero; 0 for a factor of 0.
  static int TextToTenths(const std::string& number, double factor);

 protected:
  bool on_set_active() override {
    on_set_active_hook();
    return true;
  }

 private:
  ClumoPropertySheet& m_sheet;
};

// The text's number x 10 / whole + 0.005; 0 for a divisor of 0.
double TextToMm(const std::string& number, int whole);
// |value| in decimal with `decimals` digits after a "." (a leading "0" below 10),
// "-" in front for a negative value, then the suffix.
std::string FormatFixed(int value, int decimals, const std::string& suffix);
// The leading whole number of a text (0 when there is none), as the file's readers take it.
int LeadingInt(const std::string& text);

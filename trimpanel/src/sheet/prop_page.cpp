// The page base: shared Apply handling and unit conversions.
#include "sheet/prop_page.h"

#include <cmath>
#include <cstdlib>

#include "app/trimpanel_app.h"
#include "pages/page_general.h"
#include "pages/page_general58.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "printers/printer_enum.h"
#include "sheet/lumo_property_sheet.h"

// Gives the settings pages their common Apply step and the conversions between numbers and field
// texts. Apply takes the current node from the sheet and hands it to the page's own SaveSettings
// or LoadSettings, depending on whether the definition file can be written.
CTrimpanelApp& ClumoPropPage::App() const { return m_sheet.App(); }
bool ClumoPropPage::CanChange() const { return m_sheet.App().m_securityMgr.CanChange(); }

bool ClumoPropPage::on_apply() {
  ClumoPrinterNode* node = m_sheet.GetCurrentNode();
  if (!node || !m_sheet.apply_enabled()) return true;
  // The General page of either page set tells the user once that nothing could be
  // saved; the other pages reload silently.
  const bool general = template_id() == kGeneralTemplate || template_id() == kGeneral58Template;
  if (m_sheet.CheckPrinterCfgWritable(general, node->m_nModelType == kModelType58)) {
    SaveSettings(*node, m_sheet.OutputModeOne(), m_sheet.CutterPresent());
  } else {
    // Reloading replaces the unsaved entries with the stored settings.
    LoadSettings(*node);
    m_sheet.UpdateAllPages();
  }
  return true;
}

bool ClumoPropPage::CanAdministerPrinter() const {
  const std::string* name = m_sheet.GetCurrentPrinterName();
  if (!name) return false;
  std::u16string wide = platform::cp1252_to_utf16(*name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, 0xC00F000C};
  HANDLE h = nullptr;
  // The open is only a test of the requested access, so the handle is closed at once.
  if (!platform::OpenPrinterW(wide.c_str(), &h, &defaults)) return false;
  platform::ClosePrinter(h);
  return true;
}

std::string ClumoPropPage::DotsText(double number, double factor) {
  return platform::format("%0.1f", number * factor * 0.1);
}

int ClumoPropPage::TextToTenths(const std::string& number, double factor) {
  if (factor == 0) return 0;
  // "12.5" with factor 8 gives 125 / 8 = 15.625, returned as 15; text without a number gives 0.
  const double v = std::strtod(number.c_str(), nullptr) * 10 / factor;
  // Converting a double outside the int range is undefined, so such values end as 0.
  if (!std::isfinite(v) || std::fabs(v) > 2e9) return 0;
  return static_cast<int>(v);
}

double TextToMm(const std::string& number, int whole) {
  if (whole == 0) return 0;
  return std::strtod(number.c_str(), nullptr) * 10 / whole + 0.005;
}

std::string FormatFixed(int value, int decimals, const std::string& suffix) {
  // Widened first, because the magnitude of the smallest int does not fit an int.
  const long long magnitude = std::llabs(static_cast<long long>(value));
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    if (magnitude < 10) digits = "0" + digits;
    while (static_cast<int>(digits.size()) <= decimals) digits = "0" + digits;
    // For 5 with two decimals, the padded "005" becomes "0.05".
    digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
  }
  if (value < 0) digits = "-" + digits;
  return digits + suffix;
}

int LeadingInt(const std::string& text) { return std::atoi(text.c_str()); }

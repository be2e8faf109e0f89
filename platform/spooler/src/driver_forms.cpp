// A driver's forms (see driver_forms.h).
#include "driver_forms.h"

#include "platform/files.h"
#include "platform/printer_description.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "spool_log.h"

namespace platform::spooler {

// Finds the driver's data file through the registry and turns each form of the description in it
// into a printer form. Only a description that fails to load is logged.
std::vector<FormRecord> driver_forms(const std::u16string& driver) {
  if (!is_single_component(driver)) return {};
  const auto file = reg_get_string(HKEY_LOCAL_MACHINE, std::u16string(kPrinterDriversKey) + driver, kDriverDataFileValue);
  if (!file) return {};
  const std::string path = utf16_to_utf8(expand_environment(std::u16string_view(*file)));
  std::string error;
  const auto description = load_printer_description(path, &error);
  if (!description) {
    spool_log("driver %s: its description %s was not read: %s", utf16_to_utf8(driver).c_str(), path.c_str(),
              error.c_str());
    return {};
  }
  std::vector<FormRecord> forms;
  for (const PrinterForm& f : description->forms) {
    // The factor turns tenths of a millimetre into thousandths: a width of 2100 becomes 210000, or
    // 210 mm.
    const LONG cx = f.width * 100, cy = f.length * 100;
    forms.push_back({utf8_to_utf16(f.name), FORM_PRINTER, cx, cy, 0, 0, cx, cy});
  }
  return forms;
}

}  // namespace platform::spooler

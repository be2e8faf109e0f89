// The add-printer window (see add_printer_dialog.h).
#include "add_printer_dialog.h"

#include "printui_templates.h"
#include "spooler_access.h"

namespace printui {

namespace {
constexpr UINT kErrorBox = platform::MB_OK | platform::MB_ICONERROR;
}

AddPrinterDialog::AddPrinterDialog(platform::ui::Ui& ui) : Dialog(ui, kAddPrinterDialog) {}

// The dialog opens even if a list cannot be read: that list stays empty and a message tells why.
// If both fail, only the ports are named.
bool AddPrinterDialog::on_init_dialog() {
  const auto ports = ReadPorts();
  const auto drivers = ReadDrivers();
  for (const std::string& p : ports.value_or(std::vector<std::string>{})) add_string(kPortChoice, p);
  for (const std::string& d : drivers.value_or(std::vector<std::string>{})) add_string(kDriverChoice, d);
  // The first entry is preselected, so a user who enters just a name can go on.
  if (count(kPortChoice) > 0) set_cur_sel(kPortChoice, 0);
  if (count(kDriverChoice) > 0) set_cur_sel(kDriverChoice, 0);
  if (!ports || !drivers)
    message_box(FailureText(!ports ? "The ports cannot be listed" : "The drivers cannot be listed"), caption(),
                kErrorBox);
  set_focus(kNewPrinterName);
  return true;
}

// Each refusal returns before end_dialog, which keeps the window and its entries. Success alone
// closes it with the OK result.
void AddPrinterDialog::on_ok() {
  const std::string name = text(kNewPrinterName);
  if (name.empty()) {
    message_box("Enter a name for the printer.", caption(), kErrorBox);
    set_focus(kNewPrinterName);
    return;
  }
  // A negative index means no selection, as with a list that on_init_dialog found nothing for.
  if (cur_sel(kPortChoice) < 0 || cur_sel(kDriverChoice) < 0) {
    message_box("Choose a port and a driver for the printer.", caption(), kErrorBox);
    return;
  }
  if (!AddPrinter(name, text(kPortChoice), text(kDriverChoice))) {
    message_box(FailureText("The printer " + name + " was not added"), caption(), kErrorBox);
    return;
  }
  end_dialog(platform::ui::IDOK_BUTTON);
}

}  // namespace printui

// The properties window (see properties_dialog.h). A form is listed with its size
// in millimetres, in the spooler's order.
#include "properties_dialog.h"

#include "platform/text.h"
#include "printui_templates.h"

namespace printui {

bool PropertiesDialog::on_init_dialog() {
  if (const auto facts = ReadPrinter(printer_)) {
    set_caption(facts->name + " - Properties");
    set_text(kPrinterName, facts->name);
    set_text(kDriverName, facts->driver);
    set_text(kPortName, facts->port);
  } else {
    set_text(kPrinterName, FailureText("The printer cannot be read"));
  }
  if (const auto forms = ReadForms(printer_)) {
    for (const FormRow& f : *forms)
      add_string(kFormList, platform::format("%s (%.1f x %.1f mm)", f.name.c_str(), f.width / 1000.0, f.height / 1000.0));
  } else {
    add_string(kFormList, FailureText("The forms cannot be read"));
  }
  return true;
}

}  // namespace printui

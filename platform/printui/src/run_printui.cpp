// Carrying out a printer-dialog command (see run_printui.h).
#include "run_printui.h"

#include "add_printer_dialog.h"
#include "platform/errors.h"
#include "platform/winspool.h"
#include "properties_dialog.h"
#include "queue_dialog.h"
#include "spooler_access.h"

namespace printui {

namespace {

// Each command becomes one modal dialog or one spooler call, and its outcome becomes an exit code.
// The queue and properties dialogs borrow the handle of a printer opened here. Failures meet in
// one helper that shows the box and yields 1, its text built from the thread's last error.
constexpr const char* kCaption = "Printers";

int failed(platform::ui::Ui& ui, const std::string& text) {
  ui.message_box(nullptr, text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
  return 1;
}

}  // namespace

int RunCommand(const Command& command, platform::ui::Ui& ui) {
  switch (command.action) {
    case Action::kOpenQueue:
    case Action::kProperties: {
      OpenPrinter printer;
      if (!printer.open(command.printer, PRINTER_ACCESS_USE))
        return failed(ui, FailureText("The printer " + command.printer + " cannot be opened"));
      // The dialog is a temporary that is gone at the end of this statement, before `printer`
      // closes the handle it uses.
      if (command.action == Action::kOpenQueue) QueueDialog(ui, printer.get()).do_modal();
      else PropertiesDialog(ui, printer.get()).do_modal();
      return 0;
    }
    case Action::kDeleteLocal:
      if (!DeletePrinter(command.printer))
        return failed(ui, FailureText("The printer " + command.printer + " was not deleted"));
      return 0;
    case Action::kDeleteConnection:
      // The spooler keeps printers of this computer only: there is no connection
      // to another computer's printer to delete.
      platform::set_last_error(ERROR_INVALID_PRINTER_NAME);
      // FailureText reads the error set just above, as no spooler call has left one here.
      return failed(ui, FailureText("The connection " + command.printer + " was not deleted"));
    case Action::kAddPrinter:
      AddPrinterDialog(ui).do_modal();
      return 0;
  }
  // An action that matches no case counts as failed, without a box.
  return 1;
}

}  // namespace printui

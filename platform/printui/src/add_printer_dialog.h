// Adding a printer: its name, one of the ports the monitors offer and one of the
// drivers the system has. The dialog stays open with a message while the
// spooler refuses, so nothing the user typed is lost.
#pragma once
#include "platform/ui/dialog.h"

namespace printui {

class AddPrinterDialog : public platform::ui::Dialog {
 public:
  explicit AddPrinterDialog(platform::ui::Ui& ui);
  bool on_init_dialog() override;
  void on_ok() override;
};

}  // namespace printui

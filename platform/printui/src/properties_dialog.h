// A printer's properties: its name, driver and port, and the forms it can print on.
#pragma once
#include "platform/ui/dialog.h"
#include "printui_templates.h"
#include "spooler_access.h"

namespace printui {

class PropertiesDialog : public platform::ui::Dialog {
 public:
  // `printer` must stay open for the dialog's life (use access).
  PropertiesDialog(platform::ui::Ui& ui, HANDLE printer) : Dialog(ui, kPropertiesDialog), printer_(printer) {}
  bool on_init_dialog() override;

 private:
  HANDLE printer_;
};

}  // namespace printui

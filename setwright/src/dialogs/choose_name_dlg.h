// The port-name dialog: asks for the name and the device type of a new port and
// proposes the first free "Lumo Port <n>".
#pragma once
#include <string>
#include <string_view>

#include "platform/ui/dialog.h"

// False for the empty name, "DRIVER", "DEBUG" (any letter case) and any name
// holding one of / [ ] ( ) { } * ~ # ? = & % $ \xA7 ! " ' \ (the section sign is
// byte 0xA7). Blanks and every other character are allowed.
bool ValidatePortName(std::string_view name);

class CLumoDrvChooseNameDlg : public platform::ui::Dialog {
 public:
  explicit CLumoDrvChooseNameDlg(platform::ui::Ui& ui);

  bool on_init_dialog() override;
  void on_ok() override;

  // Read by the application after OK.
  std::string m_portName;
  int m_deviceType = 0;

 private:
  void OnPortNameChange();
};

// rundll32: the system's printer dialogs as the programs that start them call
// them (see printui_command.h). Windowed when a display is there.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/headless_ui.h"
#include "printui_command.h"
#include "printui_templates.h"
#include "run_printui.h"
#if PRINTUI_WINDOWED
#include "platform/ui/window_ui.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#if PRINTUI_WINDOWED
  auto ui = platform::ui::open_ui(printui::Templates());
#else
  auto ui = std::make_unique<platform::ui::HeadlessUi>(printui::Templates());
#endif
  std::string error;
  const auto command = printui::ParseCommand(args, &error);
  if (!command) {
    ui->message_box(nullptr, error, "rundll32", platform::MB_OK | platform::MB_ICONERROR);
    return 1;
  }
  return printui::RunCommand(*command, *ui);
}

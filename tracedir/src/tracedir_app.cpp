// The program's course (see tracedir_app.h).
#include "tracedir_app.h"

#include "command_line.h"
#include "dialogs/tracedir_dlg.h"

namespace tracedir {

// Runs the command line when there are arguments, otherwise the modal dialog, whose unset exit
// code counts as 0.
int CTracedirApp::InitInstance(const std::vector<std::u16string>& args, platform::ui::Ui& ui) {
  if (!args.empty()) return RunCommandLine(args);
  CTracedirDlg dialog(ui);
  dialog.do_modal();
  return dialog.exit_code().value_or(0);
}

}  // namespace tracedir

// Carrying out one printer-dialog command on a dialog back end: the queue and
// the properties open their windows, a deletion asks nothing (its starter has
// asked already) and shows a box only when it fails, adding opens its window.
#pragma once
#include "platform/ui/ui.h"
#include "printui_command.h"

namespace printui {

// The program's exit code: 0 done (or the window closed), 1 failed (the reason
// shown in an error box).
int RunCommand(const Command& command, platform::ui::Ui& ui);

}  // namespace printui

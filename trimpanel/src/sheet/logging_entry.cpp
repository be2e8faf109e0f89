// The logging dialog is not part of this applet build yet.
#include "sheet/logging_entry.h"

bool OpenLoggingDialog(ClumoPropertySheet&) { return false; }

// The sheet's way to the logging dialog: false while the applet has none.
#pragma once

class ClumoPropertySheet;

bool OpenLoggingDialog(ClumoPropertySheet& sheet);

// The sheet's way to the logging dialog: runs it modally over the sheet; true once shown.
#pragma once

class ClumoPropertySheet;

bool OpenLoggingDialog(ClumoPropertySheet& sheet);

// The sheet's Logging button opens the logging dialog over the sheet.
#include "sheet/logging_entry.h"

#include "logging/logging_dlg.h"
#include "sheet/lumo_property_sheet.h"

bool OpenLoggingDialog(ClumoPropertySheet& sheet) {
  ShowLoggingDialog(sheet);
  return true;
}

// The printer's default device settings in the spooler, as the general pages read
// and change them: the current form and a new default form.
#pragma once
#include <functional>
#include <string>

#include "platform/winspool_types.h"

class ClumoLabelMgr;
class ClumoPropPage;

// The printing-preferences dialog of the printer's driver on `devmode`: answers 1
// after OK. Replaceable (tests script it); the default keeps the settings and
// answers 1.
using PreferencesDialog = std::function<LONG(const std::string& printer, DEVMODEW& devmode)>;
void SetPreferencesDialog(PreferencesDialog dialog);

struct FormChoice {
  std::string name;      // "" asks the driver's dialog
  int number = 0;        // paper-size number of a found form
  bool found = false;
};

// Opens the sheet's current printer, changes its default settings to the form (or
// by the driver's dialog) and stores them with `fieldMask`. The outcome codes:
enum class ApplyOutcome { kStored, kNotStored, kCancelled, kNoPrinterInfo, kOpenFailed };
ApplyOutcome StoreDefaultForm(const ClumoPropPage& page, const FormChoice& form, DWORD fieldMask);

// The name of the printer's current form, as the general pages list it.
// `debugText` gets "%d: %s" of the paper-size number and the form name.
std::string CurrentFormName(const ClumoPropPage& page, ClumoLabelMgr& labels, const char* maximumForm,
                            std::string* debugText);

// The language files the window tests and their captures show: the shipped ones,
// installed as the installer installs them, in the driver's install folder "C:\Lumo".
#pragma once

#include "langtexts/language_files.h"
#include "platform/registry.h"

namespace applet_test {

inline bool InstallSheetTexts() {
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
  return langtexts::install_language_files(ORVANTA_LANGUAGE_FILES);
}

}  // namespace applet_test

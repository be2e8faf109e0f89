// The values the module records under HKLM SOFTWARE\Orvanta\LumoPrinterDriver when
// it is loaded, read by the other programs of the driver:
//   MonitorVersion    the version text (below), stored without its NUL
//   MonitorBuildDate  the build date, e.g. "Mar 31 2022"
//   MonitorBuildTime  the build time, "hh:mm:ss"
//   MonitorLog        the full path of the module log, stored without its NUL
#pragma once
#include <string>

#include "platform/sysinfo.h"

// "%u.%02u [%u.%02u.%u.%04u] x32" from major, minor, build and revision (each taken
// as one byte), with " BETA" appended when the build number is not 0.
std::string versionText(const platform::ModuleVersion& version);
// Writes the four values (creating the key); false when the registry refused.
bool writeVersionValues(const std::string& moduleLogPath);

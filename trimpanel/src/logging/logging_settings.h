// The log and print-job switches the logging dialog reads and writes: section
// "General" of the port monitor's "lumopmon.ini", and the sections "DRIVER" and
// "DEBUG" of the two servers' device files "CorvelDrvDev.ini" and
// "CorvelDrvDev58.ini", all in the configuration folder.
#pragma once
#include <string>

inline constexpr const char* kMonitorIniName = "lumopmon.ini";
inline constexpr const char* kServerDevName = "CorvelDrvDev.ini";
inline constexpr const char* kServer58DevName = "CorvelDrvDev58.ini";

// The configuration folder followed by "lumopmon.ini".
std::string GetMonitorIniPath();

// The key of section "General" of lumopmon.ini as a number. An empty or missing
// value writes `default_value` into the file and answers it.
unsigned ReadGeneralSetting(const char* key, unsigned default_value);
// Writes the value as decimal text into section "General" of lumopmon.ini.
void WriteGeneralSetting(const char* key, unsigned value);

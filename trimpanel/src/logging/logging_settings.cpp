// The port monitor's general settings as the logging dialog reads and writes them.
#include "logging/logging_settings.h"

#include <cstdlib>

#include "platform/profile.h"
#include "platform/text.h"
#include "trimpanel_shared/config_folders.h"

namespace {
// Keeps unsigned numbers as decimal text in one section of the port monitor's ini file, building
// the file's path afresh for each access. A read can also write: a key without a value is created
// with the caller's default.
constexpr const char* kGeneral = "General";
constexpr unsigned kValueChars = 32;
}  // namespace

std::string GetMonitorIniPath() { return GetCommonAppDataDir(kConfigSubFolder) + kMonitorIniName; }

unsigned ReadGeneralSetting(const char* key, unsigned default_value) {
  const std::string file = GetMonitorIniPath();
  char value[kValueChars] = {};
  platform::GetPrivateProfileStringA(kGeneral, key, "", value, kValueChars, file.c_str());
  // Only empty text counts as missing; text without leading digits gives 0, not the default.
  if (value[0] != '\0') return static_cast<unsigned>(std::strtoul(value, nullptr, 10));
  WriteGeneralSetting(key, default_value);
  return default_value;
}

void WriteGeneralSetting(const char* key, unsigned value) {
  platform::WritePrivateProfileStringA(kGeneral, key, platform::format("%u", value).c_str(),
                                       GetMonitorIniPath().c_str());
}

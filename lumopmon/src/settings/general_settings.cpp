/*
 * Finds the settings file on each read and takes the value as text first, so that a key set to 0
 * can be told from one with no value.
 */
#include "settings/general_settings.h"

#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "settings/monitor_paths.h"

namespace {
constexpr const char* kSection = "General";
constexpr unsigned kValueChars = 32;
}  // namespace

unsigned getGeneralSetting(std::string_view key, unsigned defaultValue) {
  const std::string file = getSettingsFilePath();
  if (file.empty()) return defaultValue;
  const std::string name(key);
  char value[kValueChars] = {};
  platform::GetPrivateProfileStringA(kSection, name.c_str(), "", value, kValueChars, file.c_str());
  // Text that does not begin with a number counts as 0, not as the default.
  if (value[0] != '\0') return static_cast<unsigned>(std::strtol(value, nullptr, 10));
  platform::WritePrivateProfileStringA(kSection, name.c_str(), std::to_string(defaultValue).c_str(), file.c_str());
  return defaultValue;
}

unsigned getDeviceTimeout() { return getGeneralSetting(setting::kDeviceTimeout); }

unsigned logFileMaxBytes(unsigned logFileMaxSize) {
  if (logFileMaxSize == 0) return 2000000;
  // 2048 gives 2048000 bytes, while 2049 is taken as 2049 bytes.
  if (logFileMaxSize <= 2048) return logFileMaxSize * 1000;
  return logFileMaxSize;
}

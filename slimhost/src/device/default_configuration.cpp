// The settings file of the compact-printer server and its defaults (see
// default_configuration.h).
#include "device/default_configuration.h"

#include "platform/profile.h"
#include "tavo_error_log.h"

namespace {
// Ends in a backslash because SlimDeviceFilePath appends the file name without adding one.
constexpr const char* kConfigSubPath = "\\Orvanta\\LumoPrinterDriver\\config\\";
// Counts the terminating NUL, so a value longer than 259 characters is cut.
constexpr DWORD kStringChars = 260;
}  // namespace

std::string SlimDeviceFilePath() {
  const std::string folder = GetCommonAppDataFolder(kConfigSubPath);
  return folder.empty() ? std::string() : folder + kSlimDeviceFileName;
}

INT SlimProfileInt(const char* section, const char* key, INT def) {
  const std::string file = SlimDeviceFilePath();
  if (file.empty()) return def;
  // The profile call yields an unsigned number, and the cast restores the sign: -1 in the file
  // arrives as 0xFFFFFFFF and leaves as -1.
  return static_cast<INT>(platform::GetPrivateProfileIntA(section, key, def, file.c_str()));
}

std::string SlimProfileString(const char* section, const char* key, const char* def) {
  const std::string file = SlimDeviceFilePath();
  // Builds a std::string from def, so def must not be null.
  if (file.empty()) return def;
  char text[kStringChars] = {};
  platform::GetPrivateProfileStringA(section, key, def, text, sizeof text, file.c_str());
  return text;
}

CDefaultConfiguration::CDefaultConfiguration()
    : linkSets_(Lumo58LinkSetDefaults()), showError_(SlimProfileInt("DEBUG", "ShowError", 0)) {}

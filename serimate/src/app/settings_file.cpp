/*
 * Derives the program's file locations from its own path and reads and writes single settings
 * there. PathsOfModule comes first, since its settingsFile is the name the other functions expect.
 * Nothing is cached: each call goes to the file again, so a read sees the latest write.
 */
#include "app/settings_file.h"

#include "platform/profile.h"
#include "platform/text.h"

namespace nsSerimate {

namespace {

constexpr const char* kConfiguration = "CONFIGURATION";
constexpr size_t kTextMax = 255;

std::string ReadText(const std::string& file, const char* section, const char* key, const char* fallback) {
  // The name is empty when PathsOfModule found no separator in the program's path; reads then give
  // their defaults and writes do nothing.
  if (file.empty()) return fallback;
  std::string value = platform::profile_get_string(file, section, key, fallback);
  if (value.size() > kTextMax) value.resize(kTextMax);
  return value;
}

std::int32_t ReadInt(const std::string& file, const char* section, const char* key, std::int32_t fallback) {
  if (file.empty()) return fallback;
  return static_cast<std::int32_t>(platform::profile_get_int(file, section, key, fallback));
}

}  // namespace

ProgramPaths PathsOfModule(const std::string& modulePath) {
  ProgramPaths paths;
  // Only a leading slash selects '/', so "/opt/x/serimate" gives the folder "/opt/x/", and
  // "C:\x\Serimate.exe" is cut at its last backslash.
  const char separator = !modulePath.empty() && modulePath[0] == '/' ? '/' : '\\';
  const size_t cut = modulePath.rfind(separator);
  if (cut == std::string::npos) return paths;
  paths.folder = modulePath.substr(0, cut + 1);
  paths.settingsFile = paths.folder + "Serimate.ini";
  paths.portSettingsFile = paths.folder + "COMPortSettings.ini";
  std::string name = modulePath.substr(cut + 1);
  // "Serimate.exe" becomes "Serimate". A dot in first place is no extension, so a name like
  // ".tool" stays whole.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
  paths.programName = name;
  return paths;
}

int DeviceModeOfDriver(const std::string& driver) { return driver == "PELK" ? 0 : 1; }

std::string ReadLanguage(const std::string& file) {
  std::string language = ReadText(file, kConfiguration, "Language", "english");
  // Only A to Z are changed, independent of the locale; other characters stay as they are.
  for (char& c : language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return language;
}

std::int32_t ReadComPort(const std::string& file) { return ReadInt(file, kConfiguration, "ComPort", 0); }
std::string ReadDriver(const std::string& file) { return ReadText(file, "DRIVER", "Driver", "Native"); }
std::int32_t ReadLogLevel(const std::string& file) { return ReadInt(file, "LOGGING", "Level", 30); }
std::int32_t ReadLogType(const std::string& file) { return ReadInt(file, "LOGGING", "Type", 0); }

void WriteComPort(const std::string& file, std::int32_t index) {
  if (!file.empty()) platform::profile_write_string(file, kConfiguration, "ComPort", std::to_string(index));
}

void WriteLanguage(const std::string& file, const std::string& language) {
  if (!file.empty()) platform::profile_write_string(file, kConfiguration, "Language", language);
}

}  // namespace nsSerimate

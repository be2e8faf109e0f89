// Configuration folder lookup and profile reads (see config_files.h).
#include "settings/config_files.h"

#include <cstring>
#include <vector>

#include "platform/profile.h"
#include "tavo_error_log.h"

// Builds configuration paths and wraps the platform's profile calls in standard C++ types. A
// caller first gets a path here, then passes it with a section and key to the read and write
// functions, which keep no state between calls. Folder and file name are joined without a
// separator, so the folder has to end in a backslash.
std::optional<std::string> TavoConfigFilePath(const char* fileName) {
  std::string folder = GetCommonAppDataFolder(kTavoConfigSubPath);
  if (folder.empty()) return std::nullopt;
  return folder + fileName;
}

std::string ReplaceFileName(const std::string& path, const char* fileName) {
  const size_t slash = path.find_last_of('\\');
  // Keeping slash + 1 characters retains the backslash; a path without one yields the bare file
  // name.
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
}

INT TavoProfileInt(const char* section, const char* key, INT current, const std::string& file) {
  return static_cast<INT>(platform::GetPrivateProfileIntA(section, key, current, file.c_str()));
}

bool TavoProfileFlag(const char* section, const char* key, bool current, const std::string& file) {
  // A current value of true goes in as 1, so a missing key leaves it true; a 2 in the file reads
  // as false.
  return TavoProfileInt(section, key, current ? 1 : 0, file) == 1;
}

std::string TavoProfileString(const char* section, const char* key, const std::string& current,
                              DWORD bufferSize, const std::string& file) {
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD n =
      platform::GetPrivateProfileStringA(section, key, current.c_str(), buffer.data(), bufferSize, file.c_str());
  return std::string(buffer.data(), n);
}

std::vector<std::string> TavoProfileSectionNames(DWORD bufferSize, const std::string& file) {
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD n = platform::GetPrivateProfileSectionNamesA(buffer.data(), bufferSize, file.c_str());
  std::vector<std::string> names;
  size_t pos = 0;
  // The buffer holds names that each end in a zero byte. For "A", zero, "BC", zero, n is 5: pos
  // goes 0, 2, 5 and the loop ends with two names.
  while (pos < n && buffer[pos] != '\0') {
    // The length is bounded by n - pos, so a list cut off by a small buffer is not scanned past
    // the returned characters.
    std::string name(buffer.data() + pos, strnlen(buffer.data() + pos, n - pos));
    pos += name.size() + 1;
    names.push_back(std::move(name));
  }
  return names;
}

bool TavoProfileWrite(const char* section, const char* key, const std::string& value, const std::string& file) {
  return platform::WritePrivateProfileStringA(section, key, value.c_str(), file.c_str()) != FALSE;
}

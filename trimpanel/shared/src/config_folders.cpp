// The common application-data folder (cached once read from the registry) and the
// per-object configuration-folder cache.
#include "trimpanel_shared/config_folders.h"

#include <cstring>

#include "platform/files.h"
#include "platform/registry.h"

namespace {

// Both sizes count the terminating NUL, so at most 259 characters of a folder and 261 of a full
// path are kept.
constexpr std::size_t kFolderCache = 260;
constexpr std::size_t kResultBuffer = 262;

// An empty string means "not read yet", which is why an empty registry value is never stored here.
std::string& cachedFolder() {
  static std::string folder;
  return folder;
}

// Leaves room for the NUL: with size 4, "abcd" becomes "abc" and "abc" stays whole.
std::string cut(std::string text, std::size_t size) {
  if (size == 0) return {};
  if (text.size() >= size) text.resize(size - 1);
  return text;
}

}  // namespace

std::string GetCommonAppDataDir(const std::string& sub_path) {
  std::string& cache = cachedFolder();
  if (cache.empty()) {
    auto value = platform::reg_get_string(HKEY_LOCAL_MACHINE,
                                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                          "Common AppData");
    if (value && !value->empty()) cache = cut(*value, kFolderCache);
  }
  if (!cache.empty()) return cache + sub_path;
  std::string fallback = platform::expand_environment("%ALLUSERSPROFILE%\\Anwendungsdaten");
  // A "%" left after expansion means the variable is not set, so the text is no usable folder.
  if (fallback.empty() || fallback.find('%') != std::string::npos) return {};
  return fallback + sub_path;
}

std::size_t GetCommonAppDataDir(const char* sub_path, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return 0;
  std::string text = cut(GetCommonAppDataDir(std::string(sub_path ? sub_path : "")), size);
  // Callers must look at the answer: with 0 the buffer is not written at all. Otherwise the cut
  // above guarantees that the text and its NUL fit.
  if (text.empty()) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return text.size();
}

void ResetCommonAppDataDir() { cachedFolder().clear(); }

const char* CLumoConfigPath::GetConfigFilePath(const char* file_name) {
  if (folder_.empty()) {
    folder_ = cut(GetCommonAppDataDir(std::string(kConfigSubFolder)), kFolderCache);
    // Once stored, this relative text is no longer empty, so this object keeps it even if the
    // registry could answer later.
    if (folder_.empty()) folder_ = kConfigSubFolder;
  }
  result_ = cut(folder_ + (file_name ? file_name : ""), kResultBuffer);
  return result_.c_str();
}

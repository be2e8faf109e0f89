/*
 * Builds the monitor's paths on top of one base folder, which comes from the registry or from an
 * environment fallback. The settings file and the log folder are worked out on first use, their
 * folders created, and the result kept in a shared cache under one mutex. Printer definition paths
 * are put together anew on each call from the cached base.
 */
#include "settings/monitor_paths.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/peer_check.h"
#include "platform/registry.h"

namespace {

constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kTracedirKey = "SOFTWARE\\Orvanta\\Tracedir";
constexpr const char* kTracedirValue = "LumoPrinterDriver";
constexpr const char* kConfigFolder = "\\Orvanta\\LumoPrinterDriver\\config";
constexpr const char* kPrintersFolder = "\\Orvanta\\LumoPrinterDriver\\config\\printers\\";
constexpr const char* kDefaultLogFolder = "\\Orvanta\\LumoPrinterDriver\\log";

struct PathCaches {
  std::mutex mutex;
  std::optional<std::string> commonAppData;
  std::optional<std::string> settingsFile;
  std::optional<std::string> logFolder;
};

// A function-local static is built on the first call, so the caches can be used even while other
// static objects are still being set up.
PathCaches& caches() {
  static PathCaches c;
  return c;
}

template <class Char>
bool printerCfgFile(std::basic_string_view<Char> name, char* buffer, std::size_t size, bool createFolder) {
  if (name.empty() || !buffer || size == 0) return false;
  const std::size_t room = std::min(size, kPrinterCfgPathChars);
  std::string folder = getCommonAppDataPath(kPrintersFolder);
  if (folder.empty()) return false;
  if (createFolder) createFolderForEveryone(folder);
  const std::string ext = ".cfg";
  if (folder.size() + ext.size() + 1 > room) return false;
  std::string path = folder;
  for (Char c : name) {
    // Keeps room for ".cfg" and the NUL before each character. With room 263 the loop stops once
    // the path has 258 characters; the extension makes 262 and the NUL fills the last place.
    if (path.size() + 1 + ext.size() + 1 > room) break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The range tests let only ASCII through, so narrowing a UTF-16 unit loses nothing.
      path.push_back(static_cast<char>(c));
    } else if (c == ' ' || c == '-' || c == '/' || c == '_') {
      path.push_back('_');
    }
  }
  path += ext;
  path.copy(buffer, path.size());
  buffer[path.size()] = '\0';
  return true;
}

}  // namespace

std::string getCommonAppDataPath(std::string_view subPath) {
  std::string base;
  {
    auto& c = caches();
    std::lock_guard lock(c.mutex);
    if (!c.commonAppData) {
      if (auto value = platform::reg_get_string(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common AppData")) {
        c.commonAppData = *value;
      }
    }
    if (c.commonAppData) base = *c.commonAppData;
  }
  if (base.empty()) base = platform::expand_environment("%ALLUSERSPROFILE%\\Anwendungsdaten");
  if (base.empty()) return {};
  return base + std::string(subPath);
}

std::string getSettingsFilePath() {
  auto& c = caches();
  {
    std::lock_guard lock(c.mutex);
    // The lock ends with this block because getCommonAppDataPath takes the same non-recursive
    // mutex; holding it on would deadlock. Two first callers may both do the work below.
    if (c.settingsFile) return *c.settingsFile;
  }
  std::string maker = getCommonAppDataPath("\\Orvanta");
  if (maker.empty()) return {};
  if (!platform::directory_exists(maker)) createFolderForEveryone(maker);
  std::string config = getCommonAppDataPath(kConfigFolder);
  createFolderForEveryone(config);
  std::string file = config + "\\lumopmon.ini";
  std::lock_guard lock(c.mutex);
  c.settingsFile = file;
  return file;
}

std::string GetLogFolder() {
  auto& c = caches();
  {
    std::lock_guard lock(c.mutex);
    if (c.logFolder) return *c.logFolder;
  }
  std::string folder;
  bool usedDefault = false;
  if (auto value = platform::reg_get_string(HKEY_LOCAL_MACHINE, kTracedirKey, kTracedirValue)) folder = *value;
  // An empty registry value counts as missing. Only the default is written back below; a folder
  // that came from the registry is left as recorded.
  if (folder.empty()) {
    folder = getCommonAppDataPath(kDefaultLogFolder);
    if (folder.empty()) return {};
    usedDefault = true;
  }
  createFolderForEveryone(folder);
  if (usedDefault) platform::reg_set_string(HKEY_LOCAL_MACHINE, kTracedirKey, kTracedirValue, folder);
  std::lock_guard lock(c.mutex);
  c.logFolder = folder;
  return folder;
}

bool GetPrinterCfgFile(std::u16string_view printerName, char* buffer, std::size_t size, bool createFolder) {
  return printerCfgFile(printerName, buffer, size, createFolder);
}

bool GetPrinterCfgFile(std::string_view printerName, char* buffer, std::size_t size, bool createFolder) {
  return printerCfgFile(printerName, buffer, size, createFolder);
}

bool createFolderForEveryone(std::string_view path) {
  platform::FolderAccess access;
  access.group = platform::access_group();
  // The leading 2 is the set-group-ID bit: what is created inside inherits the folder's group.
  // Without a group only the owner may write.
  access.mode = access.group ? 02775 : 0755;
  return platform::create_directories(std::string(path), access) == ERROR_SUCCESS;
}

void resetPathCaches() {
  auto& c = caches();
  std::lock_guard lock(c.mutex);
  c.commonAppData.reset();
  c.settingsFile.reset();
  c.logFolder.reset();
}

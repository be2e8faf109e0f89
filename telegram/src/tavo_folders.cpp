// The log folder of the driver components and the common application-data folder.
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/files.h"
#include "platform/registry.h"
#include "tavo_error_log.h"
#include "tavo_folders_internal.h"

namespace {

constexpr const char* kTracedirKey = "SOFTWARE\\Orvanta\\Tracedir";
constexpr const char* kTracedirValue = "LumoPrinterDriver";
constexpr const char* kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCommonAppDataValue = "Common AppData";
constexpr size_t kMaxFolderBytes = 260;

// The Common AppData folder is looked up once per process and kept; a failed
// lookup is not kept, so it is tried again next time.
std::mutex g_commonAppDataMutex;
std::optional<std::string> g_commonAppData;

std::optional<std::string> CachedCommonAppData() {
  std::lock_guard g(g_commonAppDataMutex);
  if (!g_commonAppData) {
    auto value = platform::reg_get_string(HKEY_LOCAL_MACHINE, kShellFoldersKey, kCommonAppDataValue);
    if (value && value->size() < kMaxFolderBytes) g_commonAppData = *value;
  }
  return g_commonAppData;
}

size_t CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace

void TavoResetCommonAppDataCache() {
  std::lock_guard g(g_commonAppDataMutex);
  g_commonAppData.reset();
}

std::string GetCommonAppDataFolder(const char* subPath) {
  std::string folder;
  if (auto cached = CachedCommonAppData()) {
    folder = *cached;
  } else {
    folder = platform::expand_environment("%ALLUSERSPROFILE%\\Anwendungsdaten");
    if (folder.find('%') != std::string::npos) return std::string();  // not expanded
  }
  if (subPath) folder += subPath;
  return folder;
}

DWORD GetCommonAppDataFolder(const char* subPath, char* buffer, DWORD size) {
  std::string folder = GetCommonAppDataFolder(subPath);
  if (folder.empty()) return 0;
  return static_cast<DWORD>(CopyOut(folder, buffer, size));
}

bool GetLogFolder(std::string& folder) {
  // The folder registered by the log folder tool is used as it stands.
  auto registered = platform::reg_get_string(HKEY_LOCAL_MACHINE, kTracedirKey, kTracedirValue);
  if (registered && !registered->empty()) {
    folder = *registered;
    return true;
  }
  folder = GetCommonAppDataFolder("\\Orvanta\\LumoPrinterDriver\\log");
  return !folder.empty();
}

bool GetLogFolder(char* buffer, DWORD size) {
  std::string folder;
  if (!GetLogFolder(folder)) return false;
  CopyOut(folder, buffer, size);
  return true;
}

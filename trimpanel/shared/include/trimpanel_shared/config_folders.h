// The common application-data folder and the driver's configuration folder below it.
//
// GetCommonAppDataDir reads "Common AppData" of the shell folders once and keeps it
// for the life of the process; without it "%ALLUSERSPROFILE%\Anwendungsdaten" is
// used, and that fallback is not kept (the next call asks the registry again).
#pragma once
#include <cstddef>
#include <string>

// The common application-data folder followed by `sub_path`, copied into `buffer`
// (cut at `size`, NUL-terminated); answers the length, 0 when no folder can be had.
std::size_t GetCommonAppDataDir(const char* sub_path, char* buffer, std::size_t size);
// The same as text; empty when no folder can be had.
std::string GetCommonAppDataDir(const std::string& sub_path);

// Forgets the cached folder (tests).
void ResetCommonAppDataDir();

inline constexpr const char* kConfigSubFolder = "\\Orvanta\\LumoPrinterDriver\\config\\";

// The configuration-folder cache of one object that needs configuration paths (the
// logging dialog, the port tool's ini manager): each such object holds one.
class CLumoConfigPath {
 public:
  // The configuration folder followed by `file_name`. The folder is looked up once
  // per object; when no folder can be had it is the relative text
  // "\Orvanta\LumoPrinterDriver\config\". The answer stays valid until the next call.
  const char* GetConfigFilePath(const char* file_name);

 private:
  std::string folder_;  // empty until the first call
  std::string result_;
};

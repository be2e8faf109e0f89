/*
 * Joins file names to a folder kept from the first call; the fallback is kept too, so a failed
 * lookup is not repeated.
 */
#include "shared/config_path.h"

#include "tavo_error_log.h"

namespace {
constexpr const char* kConfigSubPath = "\\Orvanta\\LumoPrinterDriver\\config\\";
}  // namespace

std::string CLumoConfigPath::GetConfigFilePath(std::string_view fileName) {
  if (folder_.empty()) {
    folder_ = GetCommonAppDataFolder(kConfigSubPath);
    if (folder_.empty()) folder_ = kConfigSubPath;
  }
  return folder_ + std::string(fileName);
}

// Where the communication server's configuration files lie and how their values
// are read: every read looks the configuration folder up again, integers and texts
// come from the platform's private-profile functions, and a flag is true exactly
// when its integer is 1. Readers pass the current value as the default, so a key
// missing from the file keeps the value of the previous read.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

inline constexpr const char* kTavoConfigSubPath = "\\Orvanta\\LumoPrinterDriver\\config\\";
inline constexpr const char* kTavoDeviceFileName = "CorvelDrvDev.ini";
inline constexpr const char* kTavoLinkFileName = "CorvelDrvLnk.ini";
inline constexpr const char* kTavoModemFileName = "CorvelModem.ini";

// "<Common AppData>\Orvanta\LumoPrinterDriver\config\<fileName>", or nothing when
// the folder cannot be found.
std::optional<std::string> TavoConfigFilePath(const char* fileName);
// The path with the file name after its last backslash replaced.
std::string ReplaceFileName(const std::string& path, const char* fileName);

INT TavoProfileInt(const char* section, const char* key, INT current, const std::string& file);
bool TavoProfileFlag(const char* section, const char* key, bool current, const std::string& file);
// A text value cut to `bufferSize` - 1 characters, like a fixed-size buffer.
std::string TavoProfileString(const char* section, const char* key, const std::string& current,
                              DWORD bufferSize, const std::string& file);
// The section names in file order, read through a buffer of `bufferSize` bytes.
std::vector<std::string> TavoProfileSectionNames(DWORD bufferSize, const std::string& file);
bool TavoProfileWrite(const char* section, const char* key, const std::string& value,
                      const std::string& file);

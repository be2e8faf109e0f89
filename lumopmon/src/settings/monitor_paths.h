// Where the port monitor keeps its files. Paths are Windows paths (the platform's
// file layer maps them under the machine root):
//
//   <Common AppData>\Orvanta                                    maker folder
//   <Common AppData>\Orvanta\LumoPrinterDriver\config           lumopmon.ini, device files
//   <Common AppData>\Orvanta\LumoPrinterDriver\config\printers  printer definition files
//   <Common AppData>\Orvanta\LumoPrinterDriver\log              default log folder
//
// The log folder is the value LumoPrinterDriver of HKLM SOFTWARE\Orvanta\Tracedir
// (kept by the log folder tool); without it the default is created and recorded.
//
// Folders the monitor creates are read by a privileged process (the spooler) and
// written by the configuration tools: they belong to the installation's access group
// (platform/peer_check.h) with mode 2775, never writable by every local user.
//
// The three caches (Common AppData, settings file, log folder) are filled on first
// use; resetPathCaches() empties them (module tear-down and tests).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// `<Common AppData>` followed by `subPath`; "" on failure. The registry's
// "Common AppData" is cached once read; without it the expansion of
// "%ALLUSERSPROFILE%\Anwendungsdaten" is used and the registry asked again next time.
std::string getCommonAppDataPath(std::string_view subPath = {});
// The full path of lumopmon.ini; creates its folders on the first call.
std::string getSettingsFilePath();
// The log folder ("" when none can be formed).
std::string GetLogFolder();
// The printer definition file `<config>\printers\<reduced name>.cfg` in `buffer` of
// `size` characters: letters A-Z a-z and digits stay, blank "-" "/" "_" become "_",
// every other character is dropped, and the name is cut where the path, ".cfg" and
// the NUL would no longer fit. The applet cuts a long name where the whole path
// fills 263 characters; so is the name cut here, however large the buffer, so that
// both find the same file. False for a missing or empty name or no buffer.
inline constexpr std::size_t kPrinterCfgPathChars = 263;
bool GetPrinterCfgFile(std::u16string_view printerName, char* buffer, std::size_t size, bool createFolder);
bool GetPrinterCfgFile(std::string_view printerName, char* buffer, std::size_t size, bool createFolder);
// Creates the folder with its missing parents for the installation's group (see
// above). True only when it created the folder; an existing folder is left as it is.
bool createFolderForEveryone(std::string_view path);
void resetPathCaches();

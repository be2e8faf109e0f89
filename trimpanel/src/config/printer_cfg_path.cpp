// The definition file's path from the printer name.
#include "config/printer_cfg_path.h"

#include <cstring>

#include "platform/files.h"
#include "trimpanel_shared/config_folders.h"

// Turns a printer name into the full path of its definition file by filtering the name's bytes and
// appending them to the printers folder.
std::string PrintersFolder() { return GetCommonAppDataDir(std::string(kPrintersSubFolder)); }

bool GetPrinterCfgFile(const char* printer, const char* /*identity*/, char* buffer, std::size_t size,
                       bool create_folder) {
  if (!printer || !*printer || !buffer || size == 0) return false;
  const std::string folder = PrintersFolder();
  const std::string ext = ".cfg";
  // Leaves room for the extension and the terminator.
  if (folder.empty() || folder.size() + ext.size() + 1 > size) return false;
  if (create_folder) platform::create_directories(folder);
  std::string path = folder;
  for (const char* p = printer; *p; ++p) {
    // Counts the next character, ".cfg" and the terminator: with size 263 and a 100-character
    // folder, 158 name characters fit.
    if (path.size() + 1 + ext.size() + 1 > size) break;
    const char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      path.push_back(c);
    } else if (c == ' ' || c == '-' || c == '/' || c == '_') {
      path.push_back('_');
    }
  }
  path += ext;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

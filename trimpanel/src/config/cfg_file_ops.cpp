// Operations on whole definition files: the save check, deleting a printer with its
// file, and removing the files of printers that are gone.
#include <algorithm>
#include <string>
#include <vector>

#include "config/clumo_registry.h"
#include "config/printer_cfg_path.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "printers/printer_handle.h"

namespace {

// Acts on definition files as wholes, finding each by the path GetPrinterCfgFile builds from a
// printer name. The save check runs ClumoRegistry through Open and Close and passes on the state
// reached. Deletion removes the printer from the spooler first and its file second. The cleanup
// subtracts the local printers' paths from the files found and deletes the rest.
constexpr DWORD kFirstLocalList = 16384;

// The names of the local printers; false when they cannot be listed.
bool localPrinterNames(std::vector<std::string>* names) {
  DWORD size = kFirstLocalList;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Rounded up to whole max_align_t units, so the records are aligned and the buffer holds at
    // least `size` bytes.
    std::vector<std::max_align_t> buf((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    DWORD needed = 0, count = 0;
    if (platform::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, reinterpret_cast<LPBYTE>(buf.data()), size, &needed,
                                &count)) {
      const auto* list = reinterpret_cast<const PRINTER_INFO_4W*>(buf.data());
      for (DWORD i = 0; i < count; ++i) {
        if (list[i].pPrinterName) names->push_back(platform::utf16_to_cp1252(list[i].pPrinterName));
      }
      return true;
    }
    if (platform::last_error() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
    size = needed;
  }
  return false;
}

}  // namespace

int CheckPrinterCfgFile(const char* printer, const char* identity, DWORD model_type) {
  ClumoRegistry file;
  // Kept before Close, which sets the state back to kClosed.
  const int state = file.Open(printer, identity, model_type);
  file.Close();
  return state;
}

bool DeletePrinterAndConfig(const char* printer, const char* identity) {
  char path[kCfgPathSize];
  PrinterHandle h;
  if (!GetPrinterCfgFile(printer, identity, path, sizeof path, false) || !h.open(printer, PRINTER_ALL_ACCESS)) {
    platform::set_last_error(ERROR_ACCESS_DENIED);
    return false;
  }
  DWORD error = 0;
  if (!platform::DeletePrinter(h.get())) {
    error = platform::last_error();
  } else if (!platform::delete_file(path)) {
    error = platform::last_error();
  }
  // Closed before the error is set, since closing could change the last error.
  h.close();
  platform::set_last_error(error);
  return error == 0;
}

void DeleteStaleConfigFiles() {
  const std::string folder = PrintersFolder();
  if (folder.empty()) return;
  std::vector<std::string> stale;
  // Files are listed before printers, so a file created after this scan is not a candidate for
  // deletion.
  for (const platform::FindData& f : platform::find_files(folder + "*.cfg")) {
    if (f.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
    stale.push_back(folder + f.name);
  }
  std::vector<std::string> printers;
  if (!localPrinterNames(&printers)) return;
  for (const std::string& name : printers) {
    char path[kCfgPathSize];
    if (!GetPrinterCfgFile(name.c_str(), nullptr, path, sizeof path, false)) continue;
    // Matched by exact path: a printer "Label 1/A" keeps Label_1_A.cfg.
    std::erase(stale, std::string(path));
  }
  for (const std::string& path : stale) platform::delete_file(path);
}

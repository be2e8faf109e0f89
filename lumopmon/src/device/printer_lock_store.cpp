// The ports' recorded printer locks (see printer_lock_store.h).
#include "device/printer_lock_store.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "settings/monitor_paths.h"

namespace {

constexpr const char* kStateFolder = "\\Orvanta\\LumoPrinterDriver\\state";

std::string lockFile(std::u16string_view port) { return portStateFile(port, ".lock"); }

}  // namespace

std::string portStateFile(std::u16string_view port, const char* extension) {
  std::string folder = getCommonAppDataPath(kStateFolder);
  // Both callers take the empty result as having no file: reading gives 0 and recording does
  // nothing.
  if (folder.empty() || port.empty()) return {};
  std::string name;
  for (char16_t c : port) {
    // The underscore is encoded too, as _005F, so a port name containing one cannot imitate a
    // code. "COM1:" becomes COM1_003A.
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
      name.push_back(static_cast<char>(c));
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "_%04X", static_cast<unsigned>(c));
      name += code;
    }
  }
  return folder + "\\" + name + extension;
}

void createPortStateFolder() {
  // Only the monitor's own process writes here: the folder is not the group's.
  platform::create_directories(getCommonAppDataPath(kStateFolder), platform::FolderAccess{0755, std::nullopt});
}

DWORD recordedPrinterLock(std::u16string_view port) {
  const std::string file = lockFile(port);
  std::string text;
  if (file.empty() || !platform::read_whole_file(file, &text)) return 0;
  // Text that does not begin with a hex number gives 0, the same answer as a missing file.
  return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 16));
}

void recordPrinterLock(std::u16string_view port, DWORD handle) {
  const std::string file = lockFile(port);
  if (file.empty()) return;
  // Handle 0 means no lock, so the file is removed instead of holding a zero.
  if (handle == 0) {
    platform::delete_file(file);
    return;
  }
  // The folder may not exist before the first record, and the write below needs it.
  createPortStateFolder();
  char text[16];
  std::snprintf(text, sizeof text, "%08X\n", static_cast<unsigned>(handle));
  platform::write_file_atomic(file, text);
}

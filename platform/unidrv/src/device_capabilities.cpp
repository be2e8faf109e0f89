// DeviceCapabilities from the printer's driver description: printer -> driver name
// (GetPrinterW level 2) -> driver record's `Data File` -> description.
#include "platform/device_capabilities.h"

#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/printer_description.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/winspool.h"

namespace platform {
namespace {

std::optional<PrinterDescription> description_of(std::u16string_view device) {
  std::u16string name(device);
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(name.c_str(), &h, &defaults)) return std::nullopt;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<std::uint64_t> buf((needed + 7) / 8 + 1);
  const bool ok = needed != 0 && GetPrinterW(h, 2, reinterpret_cast<LPBYTE>(buf.data()),
                                             static_cast<DWORD>(buf.size() * 8), &needed);
  ClosePrinter(h);
  if (!ok) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  if (!info->pDriverName || !is_single_component(std::u16string_view(info->pDriverName))) return std::nullopt;
  auto file = reg_get_string(HKEY_LOCAL_MACHINE, std::u16string(kPrinterDriversKey) + info->pDriverName,
                             kDriverDataFileValue);
  if (!file) {
    set_last_error(ERROR_UNKNOWN_PRINTER_DRIVER);
    return std::nullopt;
  }
  std::string error;
  auto description = load_printer_description(to_native_path(expand_environment(std::u16string_view(*file))), &error);
  if (!description) set_last_error(ERROR_FILE_NOT_FOUND);
  return description;
}

}  // namespace

int DeviceCapabilitiesW(std::u16string_view device, WORD capability, void* output) {
  if (capability != DC_ENUMRESOLUTIONS && capability != DC_MAXEXTENT) {
    set_last_error(ERROR_NOT_SUPPORTED);
    return -1;
  }
  auto description = description_of(device);
  if (!description) return -1;
  if (capability == DC_MAXEXTENT) {
    return static_cast<int>((static_cast<DWORD>(description->max_paper_length & 0xFFFF) << 16) |
                            static_cast<DWORD>(description->max_paper_width & 0xFFFF));
  }
  if (output) {
    auto* pairs = static_cast<LONG*>(output);
    for (const PrinterResolution& r : description->resolutions) {
      *pairs++ = r.dpi;
      *pairs++ = r.dpi;
    }
  }
  return static_cast<int>(description->resolutions.size());
}

}  // namespace platform

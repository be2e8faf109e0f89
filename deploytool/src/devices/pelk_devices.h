// The device scan through the maker's separate communication server: its device
// list as records, whether a port is one of its label-printer devices, and the
// "-scandev" ini file.
#pragma once
#include <cstdint>
#include <string>

#include "command/install_context.h"
#include "platform/bstr.h"

namespace deploytool {

// One device of the list; the names lie in the same buffer behind the records.
struct PelkDeviceRecord {
  char* name;
  std::int32_t category;  // "PARA02|devCategory|", 0 when missing
  std::int32_t type;      // "PARA02|devType|", 19 when missing
};

// The label printers among the devices.
inline constexpr std::int32_t kLabelPrinterCategory = 2;
inline constexpr std::int32_t kLabelPrinterType = 19;

// One conversation with the server: its list text and count. The interface, the
// client name and the object layer are released on every path.
bool QueryPelkDevices(platform::Bstr* list, long* count);

// Level 1 records into `buffer`: 0, 124 (level not 1), 6 (the server query
// failed), 122 (too small; *needed and *count say what is needed).
DWORD EnumPelkDevices(DWORD level, void* buffer, DWORD size, DWORD* needed, DWORD* count);

// 1 when `port` is, byte for byte, the name of a label printer of the server; 0
// when not; -1 when the server has no devices or cannot be asked.
int IsPelkDevicePort(const char* port);

void scanDevices(InstallContext& ctx, const char* ini);

}  // namespace deploytool

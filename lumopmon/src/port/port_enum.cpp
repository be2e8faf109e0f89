/*
 * Sizes and writes the port records for EnumPorts from the device list. The two functions read the
 * list separately and share nothing but the arithmetic: both skip devices without a port kind and
 * must count the same bytes per port, or a buffer of the reported size would not hold the records.
 */
#include "port/port_enum.h"

#include <cstring>
#include <string>

#include "log/monitor_logs.h"
#include "platform/text.h"
#include "platform/winspool_types.h"
#include "port/device_list.h"

namespace {

constexpr const char* kModule = "port_enum";

// Bytes with the terminator: a text of 4 characters takes 10.
std::size_t bytesOf(const char16_t* text) { return 2 * (std::char_traits<char16_t>::length(text) + 1); }

std::size_t recordSize(DWORD level) { return level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W); }

}  // namespace

DWORD getPortArraySize(DWORD level) {
  std::size_t size = 0;
  int ports = 0;
  for (const DeviceEntry& d : readDeviceList()) {
    const PortKind* kind = portKind(d.category, d.type);
    if (!kind) continue;
    ++ports;
    // With 8-byte level 1 records, names of 4 and 6 characters need (8 + 10) + (8 + 14) = 40
    // bytes.
    size += recordSize(level) + 2 * (d.name.size() + 1);
    if (level == 2) size += bytesOf(kind->monitorText) + bytesOf(kind->description);
  }
  if (LogThread* log = moduleLog()) {
    log->printMessage(kModule, LOG_DEBUG, "numDevs=%d", ports);
    log->printMessage(kModule, LOG_DEBUG, "size=%d", static_cast<int>(size));
  }
  return static_cast<DWORD>(size);
}

DWORD fillPortArray(BYTE* buffer, DWORD level, DWORD cbBuf) {
  LogThread* log = moduleLog();
  // `next` grows up from the start and `end` comes down from the top; the free room is what lies
  // between them.
  BYTE* end = buffer + cbBuf;
  BYTE* next = buffer;
  DWORD count = 0;
  // Copies `text` just below `end`; its place in the buffer.
  auto packDown = [&](const char16_t* text) {
    std::size_t bytes = bytesOf(text);
    end -= bytes;
    std::memcpy(end, text, bytes);
    return reinterpret_cast<LPWSTR>(end);
  };
  for (const DeviceEntry& d : readDeviceList()) {
    const PortKind* kind = portKind(d.category, d.type);
    if (log) {
      std::string name = platform::utf16_to_cp1252(d.name);
      log->printMessage(kModule, LOG_DEBUG, "device '%s' category %u type %u", name.c_str(), d.category, d.type);
    }
    if (!kind) continue;
    std::size_t needed = recordSize(level) + 2 * (d.name.size() + 1);
    if (level == 2) needed += bytesOf(kind->monitorText) + bytesOf(kind->description);
    // Checked for the whole port before anything is written, so records and strings never overlap
    // and the count covers complete records. In a 40-byte buffer for the names above, the first
    // port leaves next at 8 and end at 30, and the second fits its 22 bytes exactly.
    if (static_cast<std::size_t>(end - next) < needed) break;  // the files changed since the size was read
    if (level == 1) {
      auto* info = reinterpret_cast<PORT_INFO_1W*>(next);
      // The pointer leads into the caller's buffer and so outlives the device list read here.
      info->pName = packDown(d.name.c_str());
    } else {
      auto* info = reinterpret_cast<PORT_INFO_2W*>(next);
      info->pPortName = packDown(d.name.c_str());
      info->pMonitorName = packDown(kind->monitorText);
      info->pDescription = packDown(kind->description);
      info->fPortType = PORT_TYPE_WRITE;
      info->Reserved = 0;
    }
    next += recordSize(level);
    ++count;
  }
  if (log && log->level() >= LOG_PEDANT) {
    log->printMessage(kModule, LOG_PEDANT, "PORT_INFO_%u (after)", level);
    log->hexdump(kModule, LOG_PEDANT, buffer, cbBuf);
  }
  return count;
}

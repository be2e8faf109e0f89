/*
 * Turns the sections of two ini files into a device list, which then serves both a buffer
 * enumeration and a lookup of a port name's category. deviceSections picks the section names,
 * readDeviceList gives each a category and type, and portKind matches such a pair against a
 * constant table. No list is kept between calls, so a size told by one enumeration can be too
 * small for the next if the files change in between.
 */
#include "port/device_list.h"

#include <cstring>

#include "log/monitor_logs.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "settings/monitor_paths.h"

namespace {

constexpr const char* kModule = "device_list";

// The first two columns are the lookup key. The pair 2 and 19 is also what readDeviceList falls
// back to, so a main file section with neither key becomes the first row's port.
const PortKind kPortKinds[] = {
    {2, 19, u"Orvanta Lumo-80/160 Port", u"Orvanta Lumo-80/160 Port Monitor", 80160},
    {2, 4, u"Orvanta Mirex-x Port", u"Orvanta Mirex-x Port Monitor", 1},
    {4, 58, u"Orvanta Lumo-58 Port", u"Orvanta Lumo-58 Port Monitor", 58},
};

// Folds ASCII letters only; other bytes must match exactly. The length test keeps the index into
// `b` in bounds.
bool equalsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The device sections of one file (every section but DRIVER and DEBUG).
std::vector<std::string> deviceSections(const std::string& file) {
  std::vector<std::string> devices;
  LogThread* log = moduleLog();
  for (const std::string& section : platform::profile_section_names(file)) {
    if (log) log->printMessage(kModule, LOG_DEBUG, "inspecting section \"%s\"", section.c_str());
    if (equalsNoCase(section, "DRIVER") || equalsNoCase(section, "DEBUG")) continue;
    if (log) log->printMessage(kModule, LOG_DEBUG, "section \"%s\" is a device", section.c_str());
    devices.push_back(section);
  }
  if (log) log->printMessage(kModule, LOG_DEBUG, "found %d devices in \"%s\"", static_cast<int>(devices.size()), file.c_str());
  return devices;
}

}  // namespace

const PortKind* portKind(DWORD category, DWORD type) {
  for (const PortKind& kind : kPortKinds) {
    if (kind.category == category && kind.type == type) return &kind;
  }
  return nullptr;
}

std::vector<DeviceEntry> readDeviceList() {
  std::vector<DeviceEntry> list;
  std::string folder = getCommonAppDataPath("\\Orvanta\\LumoPrinterDriver\\config");
  if (folder.empty()) return list;
  std::string main = folder + "\\CorvelDrvDev.ini";
  std::string compact = folder + "\\CorvelDrvDev58.ini";
  for (const std::string& section : deviceSections(main)) {
    DWORD category = static_cast<DWORD>(platform::profile_get_int(main, section, "bereich", 2));
    DWORD type = static_cast<DWORD>(platform::profile_get_int(main, section, "tavotyp", 19));
    list.push_back({platform::cp1252_to_utf16(section), category, type});
  }
  // No keys are read from this file: each section gets the pair of the table's third row.
  for (const std::string& section : deviceSections(compact)) list.push_back({platform::cp1252_to_utf16(section), 4, 58});
  return list;
}

DWORD TAVODRVEnumDevices(DWORD level, BYTE* buffer, DWORD cbBuf, DWORD* pcbNeeded, DWORD* pcReturned) {
  LogThread* log = moduleLog();
  if (log) log->printMessage(kModule, LOG_DEBUG, "TAVODRVEnumDevices(%u,...)", level);
  *pcbNeeded = 0;
  *pcReturned = 0;
  if (level != 1) {
    if (log) log->printMessage(kModule, LOG_WARNING, "TAVODRVEnumDevices was called with an unsupported level: %d", static_cast<int>(level));
    return 124;
  }
  // Tells a folder that cannot be found (122, with *pcbNeeded left 0) from a list without devices
  // (0).
  if (getCommonAppDataPath("\\Orvanta\\LumoPrinterDriver\\config").empty()) return 122;
  std::vector<DeviceEntry> list = readDeviceList();
  if (list.empty()) return 0;
  std::size_t needed = 0;
  // With 8-byte pointers a record takes 16 bytes, so a three-character name needs 16 + 2 * (3 + 1)
  // = 24.
  for (const DeviceEntry& d : list) needed += sizeof(TAVODRVInfo) + 2 * (d.name.size() + 1);
  *pcbNeeded = static_cast<DWORD>(needed);
  if (needed > cbBuf || !buffer) {
    if (log) log->printMessage(kModule, LOG_DEBUG, "Buffer too small! Needed: %d bytes, Buffer: %d bytes", static_cast<int>(needed), static_cast<int>(cbBuf));
    return 122;
  }
  auto* records = reinterpret_cast<TAVODRVInfo*>(buffer);
  auto* names = reinterpret_cast<char16_t*>(buffer + sizeof(TAVODRVInfo) * list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The extra character copies the terminating NUL. The record points into the caller's buffer,
    // so it is valid only while that buffer stays in place.
    std::memcpy(names, list[i].name.c_str(), 2 * (list[i].name.size() + 1));
    records[i] = {names, list[i].category, list[i].type};
    names += list[i].name.size() + 1;
  }
  *pcReturned = static_cast<DWORD>(list.size());
  return 0;
}

LONG deviceCategoryOf(std::u16string_view portName) {
  LONG category = 80160;
  for (const DeviceEntry& d : readDeviceList()) {
    if (d.name != portName) continue;
    // No break here: a name in both files, first as 2/19 and then as 4/58, ends with 58. A pair
    // without a table row leaves the value found so far.
    if (const PortKind* kind = portKind(d.category, d.type)) category = kind->deviceCategory;
  }
  return category;
}

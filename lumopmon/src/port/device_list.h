// The devices the communication servers know, read anew on every request from
// their device files CorvelDrvDev.ini and CorvelDrvDev58.ini, and which of them
// are ports (TAVODRVEnumDevices, EnumPorts).
#pragma once
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One record of a device list buffer; the names stand behind the record array.
struct TAVODRVInfo {
  const char16_t* name;
  DWORD category;
  DWORD type;
};

struct DeviceEntry {
  std::u16string name;
  DWORD category;
  DWORD type;
};

// What a (category, type) pair is as a port; null for a device that is no port.
struct PortKind {
  DWORD category;
  DWORD type;
  const char16_t* description;
  const char16_t* monitorText;
  LONG deviceCategory;
};
const PortKind* portKind(DWORD category, DWORD type);

// Fills `buffer` with TAVODRVInfo records and their names. 0, 122 (buffer too
// small; *pcbNeeded tells the size) or 124 (level other than 1).
DWORD TAVODRVEnumDevices(DWORD level, BYTE* buffer, DWORD cbBuf, DWORD* pcbNeeded, DWORD* pcReturned);

// The device list as values: both files, in file and section order.
std::vector<DeviceEntry> readDeviceList();

// The device category of a port name: the last port entry of that exact name
// decides; 80160 for a name not in the device files.
LONG deviceCategoryOf(std::u16string_view portName);

// The devices behind the stand-in server. A test (or the demonstration) sets them
// in a file under the machine root, "<root>/.platform/outside_server/devices.txt",
// which the server reads at every query:
//
//   line 1   the count GetDevice answers, in decimal
//   rest     the device-list text GetDevice answers, UTF-8 (turned into UTF-16)
//
// SetSimulatedDevices writes a well-formed list; SetSimulatedDeviceList writes any
// text and count, for lists that do not agree with their count.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace outside_server {

struct SimulatedDevice {
  std::u16string name;
  std::optional<long> category;  // none: the key is left out
  std::optional<long> type;      // none: the key is left out
};

// The list text of `devices`: per device its name, category and type fields.
std::u16string DeviceListText(const std::vector<SimulatedDevice>& devices);

bool SetSimulatedDevices(const std::vector<SimulatedDevice>& devices);
bool SetSimulatedDeviceList(const std::u16string& text, long count);
// Removes the file: the server then answers an empty list.
void ClearSimulatedDevices();

// What the server answers; false when the file is there but unreadable.
bool ReadSimulatedDevices(std::u16string* text, long* count);

// The native path of the file.
std::string SimulatedDevicesPath();

}  // namespace outside_server

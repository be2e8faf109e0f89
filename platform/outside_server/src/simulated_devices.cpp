// The stand-in server's device file.
#include "outside_server/simulated_devices.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/text.h"

namespace outside_server {

namespace {

// One entry of the list text: key "devType" with value "19" gives "PARA02|devType|19|". The
// closing bar lets entries follow one another directly.
std::u16string Field(const char16_t* key, const std::u16string& value) {
  return u"PARA02|" + std::u16string(key) + u"|" + value + u"|";
}

std::u16string Number(long n) { return platform::utf8_to_utf16(std::to_string(n)); }

}  // namespace

std::string SimulatedDevicesPath() { return platform::machine_root() + "/.platform/outside_server/devices.txt"; }

// The name is what starts a device in the text, so it comes first. A category or type that is not
// set is left out altogether instead of written as 0.
std::u16string DeviceListText(const std::vector<SimulatedDevice>& devices) {
  std::u16string text;
  for (const auto& d : devices) {
    text += Field(u"name", d.name);
    if (d.category) text += Field(u"devCategory", Number(*d.category));
    if (d.type) text += Field(u"devType", Number(*d.type));
  }
  return text;
}

bool SetSimulatedDevices(const std::vector<SimulatedDevice>& devices) {
  return SetSimulatedDeviceList(DeviceListText(devices), static_cast<long>(devices.size()));
}

// Stores the count on the first line and the list text after it. The two are not compared, so a
// caller can simulate a count that disagrees with the text.
bool SetSimulatedDeviceList(const std::u16string& text, long count) {
  const std::string path = SimulatedDevicesPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return platform::write_file_atomic(path, std::to_string(count) + "\n" + platform::utf16_to_utf8(text));
}

void ClearSimulatedDevices() {
  std::error_code ec;
  std::filesystem::remove(SimulatedDevicesPath(), ec);
}

// No file means no devices and is a success. False is kept for a file that cannot be read or has
// no proper count line; the outputs are then empty and 0.
bool ReadSimulatedDevices(std::u16string* text, long* count) {
  text->clear();
  *count = 0;
  const std::string path = SimulatedDevicesPath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string bytes;
  if (!platform::read_whole_file(path, &bytes)) return false;
  const std::size_t cut = bytes.find('\n');
  if (cut == std::string::npos) return false;
  // strtol sets errno on overflow but does not clear it, so an old value would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(bytes.c_str(), &end, 10);
  // The number must end exactly at the line break: "2" passes, while "2x" stops one character
  // early and is refused.
  if (errno != 0 || end != bytes.c_str() + cut) return false;
  *count = n;
  *text = platform::utf8_to_utf16(bytes.substr(cut + 1));
  return true;
}

}  // namespace outside_server

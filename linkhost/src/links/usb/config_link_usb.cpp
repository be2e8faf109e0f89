// The USB link settings (see config_link_usb.h).
#include "links/usb/config_link_usb.h"

#include "platform/errors.h"
#include "platform/text.h"
#include "settings/config_files.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"

// Reads a USB section's identification and mode, and binds a newly found device to the section by
// writing its identification into the device file. Binding runs in a fixed order: the text must be
// storable, then no section may hold it, and only then is it written.
void CTavoConfigLinkUsb::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  hardwareID_ = TavoProfileString(deviceName_.c_str(), "hardwareID", "", kHardwareIDBuffer, file);
  // The current value is the default, so a missing key leaves usbMode_ as it was.
  usbMode_ = TavoProfileInt(deviceName_.c_str(), "usbMode", usbMode_, file);
}

bool CTavoConfigLinkUsb::IsStorableHardwareID(const std::string& id) {
  // One character of the buffer is left for the terminating null: with 500, at most 499 characters
  // pass.
  if (id.empty() || id.size() >= kHardwareIDBuffer) return false;
  if (id.front() == ' ' || id.back() == ' ') return false;
  // The reader drops quotes around a value.
  if (id.size() >= 2 && id.front() == id.back() && (id.front() == '"' || id.front() == '\'')) return false;
  for (unsigned char c : id) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool CTavoConfigLinkUsb::CheckAndStoreHardwareID(const char* id) {
  const std::string text = id ? id : "";
  if (!IsStorableHardwareID(text)) {
    // Only the length is logged, because the text itself may hold unprintable bytes.
    TavoLogAt(platform::format("CTavoConfigLinkUsb::CheckAndStoreHardwareID(%s): identification of %u bytes "
                                   "is not printable text, not stored",
                                   deviceName_.c_str(), static_cast<unsigned>(text.size())), TAVO_LOG_ERROR, false, nullptr);
    return false;
  }
  platform::set_last_error(0);
  const auto file = TavoConfigFilePath(kTavoDeviceFileName);
  if (!file) return false;

  // A section without the key reads "X", so "X" itself is never stored.
  for (const std::string& section : TavoProfileSectionNames(kSectionListBuffer, *file)) {
    const std::string held = TavoProfileString(section.c_str(), "hardwareID", "X", kCompareBuffer, *file);
    // This section is compared too, so an identification it already holds also answers false;
    // CTavoLinkUsb::Accept therefore calls here only while the section has none.
    if (!held.empty() && platform::equals_nocase(held, text)) return false;
  }
  if (TavoProfileWrite(deviceName_.c_str(), "hardwareID", text, *file)) hardwareID_ = text;
  return true;
}

void RegisterUsbLinkSettings() {
  CTavoConfigLink::RegisterSettings(TAVO_LINK_USB, CTavoConfigLink::MakerOf<CTavoConfigLinkUsb>());
}

// The link settings of a USB device (see settings/config_link.h).
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "settings/config_link.h"

// A USB link: the identification text of the device bound to the section.
class CTavoConfigLinkUsb : public CTavoConfigLink {
 public:
  CTavoConfigLinkUsb(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  const std::string& GetHardwareID() const { return hardwareID_; }
  INT GetUsbMode() const { return usbMode_; }

  // Binds a device found on the bus to this section: false when some section of
  // the device file already holds the identification (compared without case), or
  // when the identification is not fit to be stored (see IsStorableHardwareID);
  // otherwise writes it as this section's `hardwareID` and answers true.
  bool CheckAndStoreHardwareID(const char* id);
  // A text the device reports is stored only when it reads back as it was written:
  // printable ASCII, not empty, no blanks at either end and no quotes around it (the
  // file reader drops both), and short enough for the reader's buffer.
  static bool IsStorableHardwareID(const std::string& id);

  static constexpr DWORD kHardwareIDBuffer = 500;
  static constexpr DWORD kSectionListBuffer = 4096;
  static constexpr DWORD kCompareBuffer = 4096;

 private:
  std::string hardwareID_;
  INT usbMode_ = 0;
};

// Makes devices of link type 9 (USB) read their settings with CTavoConfigLinkUsb
// (part of the kind's registration).
void RegisterUsbLinkSettings();

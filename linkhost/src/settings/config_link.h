// The link settings of a device: how the device is reached. They are read from the
// device's section of the device file (and, for serial links, from the link file;
// see config_link_com.h). CTavoConfigLink::Create picks the class by the device's
// link type; the device owns the object.
#pragma once
#include <memory>
#include <string>

#include "settings/config_device.h"
#include "platform/wintypes.h"

class CTavoDevice;
class CTavoLinkPbCard;

class CTavoConfigLink {
 public:
  virtual ~CTavoConfigLink() = default;

  // The settings object for the device's link type (`settings` already read; null
  // settings count as link type 0). Logs "CTavoConfigLink::Create(<name>) -> <type>".
  static std::unique_ptr<CTavoConfigLink> Create(CTavoDevice* device, const CTavoConfigDevice* settings);

  // Reads `typ` (the link's kind number) and `id`, each with the current value as
  // default; subclasses add their keys. Nothing changes without a configuration folder.
  virtual void Read();

  // The link's own kind number: `typ` as written in the section, else the device's
  // link type.
  INT GetTyp() const { return typ_; }
  // The device's link type (after the `tavotyp` rule) the settings were made for.
  // It tells what the device is (a scanner, terminal or height gauge forced by its
  // family), while the kind number above only chooses the link's threads.
  INT GetDeviceLinkType() const { return deviceLinkType_; }
  // The device's address on its link.
  INT GetId() const { return id_; }
  CTavoDevice* GetDevice() const { return device_; }
  // The device section the settings come from.
  const std::string& GetDeviceName() const { return deviceName_; }

 protected:
  CTavoConfigLink(CTavoDevice* device, std::string deviceName, INT linkType)
      : typ_(linkType), deviceLinkType_(linkType), device_(device), deviceName_(std::move(deviceName)) {}
  // The base read into `file`; false without a configuration folder.
  bool ReadBase(std::string& file);

  INT typ_;
  INT deviceLinkType_;
  INT id_ = 0;
  CTavoDevice* device_;  // not owned
  std::string deviceName_;
};

// A Profibus link: the card number, counted from 1, and the card object that the
// link factory assigns.
class CTavoConfigLinkPb : public CTavoConfigLink {
 public:
  CTavoConfigLinkPb(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  INT GetKarte() const { return karte_; }
  CTavoLinkPbCard* GetCard() const { return card_; }
  void SetCard(CTavoLinkPbCard* card) { card_ = card; }

 private:
  INT karte_ = 1;
  CTavoLinkPbCard* card_ = nullptr;  // not owned
};

// A TCP/IP link: the device's host and the port on which the server receives.
class CTavoConfigLinkTcp : public CTavoConfigLink {
 public:
  CTavoConfigLinkTcp(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  const std::string& GetIpAddr() const { return ipAddr_; }
  INT GetEmpfPort() const { return empfPort_; }
  // The receive port actually listened on, when the system chose it for 0.
  void SetEmpfPort(INT port) { empfPort_ = port; }

  static constexpr DWORD kIpAddrBuffer = 20;

 private:
  std::string ipAddr_ = "0";
  INT empfPort_ = 10045;
};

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

// A device reached through a bridge master device.
class CTavoConfigLinkBridge : public CTavoConfigLink {
 public:
  CTavoConfigLinkBridge(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  // The name of the bridge master device.
  const std::string& GetUsedBridge() const { return usedBridge_; }

  static constexpr DWORD kUsedBridgeBuffer = 100;

 private:
  std::string usedBridge_;
};

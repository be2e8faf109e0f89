// The link settings of a device: how the device is reached. They are read from the
// device's section of the device file (and, for serial links, from the link file;
// see config_link_com.h). CTavoConfigLink::Create picks the class by the device's
// link type; the device owns the object.
//
// A link kind with settings of its own registers their class under its link type
// (RegisterSettings, next to its place in the link factory) from its own folder;
// this file names no kind. A link type without a registered class reads the
// serial settings (the serial kind is every other link type's default), and a
// bridge device reads the bridge settings below.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "settings/config_device.h"
#include "platform/wintypes.h"

class CTavoDevice;
class CTavoConfigLink;

// Makes the settings object of a link type for a device section.
using CTavoConfigLinkMaker =
    std::function<std::unique_ptr<CTavoConfigLink>(CTavoDevice* device, std::string deviceName, INT linkType)>;

class CTavoConfigLink {
 public:
  virtual ~CTavoConfigLink() = default;

  // The settings object for the device's link type (`settings` already read; null
  // settings count as link type 0). Logs "CTavoConfigLink::Create(<name>) -> <type>".
  static std::unique_ptr<CTavoConfigLink> Create(CTavoDevice* device, const CTavoConfigDevice* settings);
  // Registers the settings class of a link type (a null maker removes it). Safe
  // while other threads create settings.
  static void RegisterSettings(INT linkType, CTavoConfigLinkMaker make);
  // The maker of a settings class: `Settings` built from device, name and type.
  template <class Settings>
  static CTavoConfigLinkMaker MakerOf() {
    return [](CTavoDevice* device, std::string deviceName, INT linkType) -> std::unique_ptr<CTavoConfigLink> {
      return std::make_unique<Settings>(device, std::move(deviceName), linkType);
    };
  }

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

// The device-section part of the link settings (see config_link.h).
#include "settings/config_link.h"

#include "settings/config_files.h"
#include "settings/config_link_com.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"

std::unique_ptr<CTavoConfigLink> CTavoConfigLink::Create(CTavoDevice* device,
                                                         const CTavoConfigDevice* settings) {
  const INT type = settings ? settings->GetTyp() : 0;
  std::string name = settings ? settings->GetName() : std::string();
  TavoLogAt(platform::format("CTavoConfigLink::Create(%s) -> %u", name.c_str(), static_cast<unsigned>(type)), TAVO_LOG_DEBUG, true, nullptr);
  switch (type) {
    case TAVO_LINK_PROFIBUS: return std::make_unique<CTavoConfigLinkPb>(device, std::move(name), type);
    case TAVO_LINK_TCPIP: return std::make_unique<CTavoConfigLinkTcp>(device, std::move(name), type);
    case TAVO_LINK_MODEM: return std::make_unique<CTavoConfigLinkModem>(device, std::move(name), type);
    case TAVO_LINK_USB: return std::make_unique<CTavoConfigLinkUsb>(device, std::move(name), type);
    case TAVO_LINK_BRIDGE: return std::make_unique<CTavoConfigLinkBridge>(device, std::move(name), type);
    default: return std::make_unique<CTavoConfigLinkCom>(device, std::move(name), type);
  }
}

bool CTavoConfigLink::ReadBase(std::string& file) {
  const auto path = TavoConfigFilePath(kTavoDeviceFileName);
  if (!path) return false;
  file = *path;
  const char* section = deviceName_.c_str();
  typ_ = TavoProfileInt(section, "typ", typ_, file);
  id_ = TavoProfileInt(section, "id", id_, file);
  return true;
}

void CTavoConfigLink::Read() {
  std::string file;
  ReadBase(file);
}

void CTavoConfigLinkPb::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  karte_ = TavoProfileInt(deviceName_.c_str(), "karte", karte_, file);
}

void CTavoConfigLinkTcp::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  ipAddr_ = TavoProfileString(deviceName_.c_str(), "ipAddr", ipAddr_, kIpAddrBuffer, file);
  empfPort_ = TavoProfileInt(deviceName_.c_str(), "empfPort", empfPort_, file);
}

void CTavoConfigLinkUsb::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  hardwareID_ = TavoProfileString(deviceName_.c_str(), "hardwareID", "", kHardwareIDBuffer, file);
  usbMode_ = TavoProfileInt(deviceName_.c_str(), "usbMode", usbMode_, file);
}

bool CTavoConfigLinkUsb::IsStorableHardwareID(const std::string& id) {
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
    if (!held.empty() && platform::equals_nocase(held, text)) return false;
  }
  if (TavoProfileWrite(deviceName_.c_str(), "hardwareID", text, *file)) hardwareID_ = text;
  return true;
}

void CTavoConfigLinkBridge::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  usedBridge_ = TavoProfileString(deviceName_.c_str(), "UsedBridge", "", kUsedBridgeBuffer, file);
}

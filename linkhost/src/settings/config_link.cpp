// The device-section part of the link settings (see config_link.h).
#include "settings/config_link.h"

#include <map>
#include <mutex>

#include "settings/config_files.h"
#include "settings/config_link_com.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"

namespace {

// The settings classes the link kinds registered, by link type.
std::map<INT, CTavoConfigLinkMaker>& Makers() {
  // Built on the first call, so a registration made during static initialisation of another source
  // file finds a ready map.
  static std::map<INT, CTavoConfigLinkMaker> makers;
  return makers;
}

std::mutex& MakersLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::unique_ptr<CTavoConfigLink> CTavoConfigLink::Create(CTavoDevice* device,
                                                         const CTavoConfigDevice* settings) {
  const INT type = settings ? settings->GetTyp() : 0;
  std::string name = settings ? settings->GetName() : std::string();
  TavoLogAt(platform::format("CTavoConfigLink::Create(%s) -> %u", name.c_str(), static_cast<unsigned>(type)), TAVO_LOG_DEBUG, true, nullptr);
  // Decided before the map is searched, so a maker registered for the bridge type is not used.
  if (type == TAVO_LINK_BRIDGE) return std::make_unique<CTavoConfigLinkBridge>(device, std::move(name), type);
  CTavoConfigLinkMaker make;
  {
    // The maker is copied under the lock and called after its release. It may then call
    // RegisterSettings itself without a deadlock, and an entry erased meanwhile does no harm.
    std::lock_guard guard(MakersLock());
    const auto it = Makers().find(type);
    if (it != Makers().end()) make = it->second;
  }
  if (make) return make(device, std::move(name), type);
  return std::make_unique<CTavoConfigLinkCom>(device, std::move(name), type);
}

void CTavoConfigLink::RegisterSettings(INT linkType, CTavoConfigLinkMaker make) {
  std::lock_guard guard(MakersLock());
  // An empty maker is erased rather than stored, so Create can take an empty `make` to mean that
  // no class is registered.
  if (make) {
    Makers()[linkType] = std::move(make);
  } else {
    Makers().erase(linkType);
  }
}

bool CTavoConfigLink::ReadBase(std::string& file) {
  const auto path = TavoConfigFilePath(kTavoDeviceFileName);
  if (!path) return false;
  file = *path;
  const char* section = deviceName_.c_str();
  // Only typ_ follows the section; deviceLinkType_ keeps the constructor's value. With tavotyp=5
  // and typ=1 in the section, typ_ becomes 1 while deviceLinkType_ stays 3.
  typ_ = TavoProfileInt(section, "typ", typ_, file);
  id_ = TavoProfileInt(section, "id", id_, file);
  return true;
}

void CTavoConfigLink::Read() {
  std::string file;
  ReadBase(file);
}

void CTavoConfigLinkBridge::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  // The default is a literal and not usedBridge_, so a repeated read does not keep the earlier
  // name when the key is gone.
  usedBridge_ = TavoProfileString(deviceName_.c_str(), "UsedBridge", "", kUsedBridgeBuffer, file);
}

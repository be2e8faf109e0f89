// The compact-printer server's device manager and the process's start-up order
// (see lumo58_device_mgr.h).
#include "device/lumo58_device_mgr.h"

#include <cassert>
#include <mutex>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "platform/debug_output.h"
#include "tavo_error_log.h"
#include "tavo_tel_mgr.h"

namespace {

// Both are set only while a CSlimhostProcess exists; the accessors below assert that.
std::unique_ptr<CDefaultConfiguration> g_defaults;
std::unique_ptr<CLumo58DeviceMgr> g_devices;

}  // namespace

CDefaultConfiguration& DefaultConfiguration() {
  assert(g_defaults);
  return *g_defaults;
}

CLumo58DeviceMgr& Lumo58DeviceMgr() {
  assert(g_devices);
  return *g_devices;
}

CSlimhostProcess::CSlimhostProcess() {
  // Must come first: the device manager's constructor reads ShowError from g_defaults, and opening
  // a device needs the defaults too.
  g_defaults = std::make_unique<CDefaultConfiguration>();
  g_devices = std::make_unique<CLumo58DeviceMgr>();
}

CSlimhostProcess::~CSlimhostProcess() {
  g_devices.reset();
  g_defaults.reset();
}

CLumo58DeviceMgr::CLumo58DeviceMgr() {
  platform::debug_output("CLumo58DeviceMgr::CLumo58DeviceMgr entered.\n");
  const std::string errorFile = SlimProfileString("DEBUG", "ErrorFile", "CorvelDrvErr58");
  const int showError = SlimProfileInt("DEBUG", "ShowError", 0);
  const int logError = SlimProfileInt("DEBUG", "LogError", 0);
  const int level = SlimProfileInt("DEBUG", "DebugLevel", TAVO_LOG_NORMAL);
  const int escapeMode = SlimProfileInt("DRIVER", "disableConvertAscii", 1);
  TavoTelMgrInit();
  // Needs exactly 1, while TavoLogOpen below takes any non-zero value: ShowError=2 gives false
  // here and true there.
  TavoLogSetShowError(g_defaults && g_defaults->ShowError() == 1);
  TavoLogSetVersion(nullptr);
  TavoLogOpen(errorFile.c_str(), level, logError != 0, showError != 0, "LOG");
  if (CTavoTelMgr* pool = TavoTelMgrGet()) pool->SetEscapeMode(escapeMode);
  platform::debug_output("CLumo58DeviceMgr::CLumo58DeviceMgr finished.\n");
}

CLumo58DeviceMgr::~CLumo58DeviceMgr() {
  {
    std::lock_guard guard(lock_);
    devices_.clear();  // devices a client never closed end with the program
  }
  // The log and the telegram pool end only after the devices are gone, so a device that is still
  // closing down can use both.
  TavoLogClose();
  TavoTelMgrExit();
}

WORD CLumo58DeviceMgr::OpenDevice(const char* name, CLumo58Device** device) {
  *device = nullptr;
  std::lock_guard guard(lock_);
  if (!name) return SLIM_ERR_NO_DEVICE;
  // The empty name and the placeholder share one map entry, so a second open with "" is answered
  // with 100 while the first is open.
  const std::string key = *name ? std::string(name) : std::string(DefaultConfiguration().EmptyDeviceName());
  platform::debug_output("CLumo58DeviceMgr::OpenDevice() entered.\n");
  if (devices_.count(key)) {
    SLIM_LOG(TAVO_LOG_TRACE, "CLumo58DeviceMgr::OpenDevice(): The device %s is already opened !", key.c_str());
    return SLIM_ERR_ALREADY_OPEN;
  }
  // The device keeps this pointer instead of a copy. The registry's string outlives the local key,
  // which ends with this call.
  const char* stored = TavoNameMgrCreate()->AddName(key);
  auto created = std::make_unique<CLumo58Device>(stored, [this](const std::string& path) {
    return IsUsbPathInUse(path);
  });
  CLumo58Device* opened = created.get();
  opened->SetUserCount(1);
  // Entered before Init, so the path test run during Init meets this device as well. Moving the
  // unique_ptr leaves `opened` valid.
  devices_.emplace(key, std::move(created));
  const WORD rc = opened->Init();
  if (rc != SLIM_OK) {
    opened->SetUserCount(0);
    devices_.erase(key);  // ends and deletes it
    return rc;
  }
  SLIM_DEBUG("CLumo58DeviceMgr::OpenDevice() ... succeeded");
  *device = opened;
  return SLIM_OK;
}

WORD CLumo58DeviceMgr::CloseDevice(CLumo58Device* device) {
  std::lock_guard guard(lock_);
  if (!device) return SLIM_ERR_HANDLE;
  // The count is read before the map is searched, so `device` must still be alive. OpenDevice sets
  // it to 1, and one close normally brings it to 0.
  device->SetUserCount(device->GetUserCount() - 1);
  if (device->GetUserCount() > 0) return SLIM_OK;
  std::unique_ptr<CLumo58Device> owned;
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (it->second.get() == device) {
      // Taken out of the map before erasing, so that Exit's result can still be returned. `owned`
      // is declared after the guard and is therefore deleted while the lock is held.
      owned = std::move(it->second);
      devices_.erase(it);
      break;
    }
  }
  if (!owned) return SLIM_ERR_HANDLE;
  return owned->Exit();
}

bool CLumo58DeviceMgr::IsUsbPathInUse(const std::string& path) {
  std::lock_guard guard(lock_);
  for (const auto& [name, device] : devices_) {
    // Serial and closed devices report an empty path, so `path` should not be empty.
    if (device->GetUsbPath() == path) return true;
  }
  return false;
}

CLumo58Device* CLumo58DeviceMgr::Find(const std::string& name) {
  std::lock_guard guard(lock_);
  auto it = devices_.find(name);
  // The lock ends with the return, so the pointer holds only until the device is closed.
  return it == devices_.end() ? nullptr : it->second.get();
}

size_t CLumo58DeviceMgr::GetCount() {
  std::lock_guard guard(lock_);
  return devices_.size();
}

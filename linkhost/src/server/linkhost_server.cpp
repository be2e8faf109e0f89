// The communication server program (see linkhost_server.h).
#include "server/linkhost_server.h"

#include "settings/config_files.h"
#include "linkhost/tavo_driver_communication.h"
#include "platform/registry.h"
#include "server/linkhost_identity.h"
#include "server/tavo_driver_communication.h"
#include "tavo_aedv_log.h"
#include "device/tavo_device_mgr.h"
#include "tavo_error_log.h"

const CServerIdentity& LinkhostIdentity() {
  static const CServerIdentity identity{
      kLinkhostServiceName, kLinkhostDisplayName, kLinkhostExeName, kLinkhostProgId,
      kLinkhostVersionIndependentProgId, kLinkhostClassDescription, kLinkhostTypeLibHelp, kLinkhostServiceParameters,
      APPID_Linkhost, CLSID_TavoDriverCommunication, LIBID_LINKHOSTLib,
      [](platform::ComModule* module) {
        return platform::ComPtr<IClassFactory>(new platform::ClassFactory<CTavoDriverCommunication>(module));
      }};
  return identity;
}

void CheckFirewallActive() {
  auto start = platform::reg_get_dword(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\SharedAccess",
                                       "Start");
  if (!start || *start != 2) return;
  const std::string bar(82, '!');
  TavoLogShort(bar.c_str(), TAVO_LOG_DEBUG);
  TavoLogShort("! CAUTION: Windows XP FireWall is active! You must configure the ports for TCP/IP!", TAVO_LOG_DEBUG);
  TavoLogShort(bar.c_str(), TAVO_LOG_DEBUG);
}

int DeleteOldTraceFiles() {
  auto file = TavoConfigFilePath(kTavoDeviceFileName);
  if (!file) return 0;
  const INT days = TavoProfileInt("DRIVER", "DeleteLogAfterDay", 0, *file);
  if (days <= 0) return 0;
  return TavoDeleteOldTraceFiles(days);
}

void StartDevices() {
  TavoDeviceMgr().Init();
  CheckFirewallActive();
  DeleteOldTraceFiles();
}

void StopDevices() { TavoDeviceMgr().Destroy(); }

int LinkhostMain(const std::string& commandLine, const std::function<void()>& registerLinkKinds) {
  return RunServerProgram(
      LinkhostIdentity(), commandLine,
      [&] {
        StartDevices();
        if (registerLinkKinds) registerLinkKinds();
      },
      StopDevices);
}

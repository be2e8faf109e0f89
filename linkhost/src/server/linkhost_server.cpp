// The communication server program (see linkhost_server.h).
#include "server/linkhost_server.h"

#include "settings/config_files.h"
#include "server/linkhost_registration.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "server/service_module.h"
#include "tavo_aedv_log.h"
#include "device/tavo_device_mgr.h"
#include "tavo_error_log.h"

namespace {

constexpr DWORD kLocalServiceChars = 260;

}  // namespace

LinkhostOption FindLinkhostOption(const std::string& commandLine) {
  static const struct {
    const char* name;
    LinkhostOption option;
  } kOptions[] = {{"UnregServer", LinkhostOption::kUnregServer},
                  {"RegServer", LinkhostOption::kRegServer},
                  {"Service", LinkhostOption::kService}};
  for (size_t i = 0; i < commandLine.size(); ++i) {
    if (commandLine[i] != '-' && commandLine[i] != '/') continue;
    const std::string_view rest = std::string_view(commandLine).substr(i + 1);
    for (const auto& o : kOptions) {
      if (platform::equals_nocase(rest, o.name)) return o.option;
    }
  }
  return LinkhostOption::kRun;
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
  CServiceModule& module = TavoServiceModule();
  module.Init();
  switch (FindLinkhostOption(commandLine)) {
    case LinkhostOption::kUnregServer:
      return module.UnregisterServer();
    case LinkhostOption::kRegServer:
      module.UnregisterServer();
      return module.RegisterServer(true, false);
    case LinkhostOption::kService:
      module.SetServiceMode(true);
      return module.RegisterServer(true, true);
    case LinkhostOption::kRun:
      break;
  }
  {
    platform::RegKey appId;
    const LONG rc = OpenLinkhostAppIdKey(KEY_READ, &appId);
    if (rc != ERROR_SUCCESS) return rc;
    BYTE value[kLocalServiceChars];
    DWORD size = sizeof value;
    DWORD type = 0;
    module.SetServiceMode(platform::reg_query_value(appId.get(), "LocalService", &type, value, &size) ==
                          ERROR_SUCCESS);
  }
  StartDevices();
  if (registerLinkKinds) registerLinkKinds();
  module.Start();
  StopDevices();
  return static_cast<int>(module.GetStatus().dwWin32ExitCode);
}

std::string LinkhostCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    const std::string arg = argv[i];
    if (arg.find(' ') != std::string::npos || arg.find('\t') != std::string::npos) {
      line += "\"" + arg + "\"";
    } else {
      line += arg;
    }
  }
  return line;
}

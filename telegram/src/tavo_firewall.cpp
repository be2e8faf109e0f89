// The servers' inbound firewall rule, added and deleted through the system's
// firewall command. The command is started with an argument vector, never through
// a shell, so no path or rule name can change what it does.
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "tavo_error_log.h"
#include "tavo_log_file.h"

namespace {

// Runs the firewall command with `args`; its exit code, -1 when it cannot be started.
int RunNetsh(const std::vector<std::string>& args) {
  const std::string program =
      platform::to_native_path(platform::known_folder(platform::KnownFolder::System32) + "\\netsh");
  platform::Process process;
  if (!process.start(program, args)) return -1;
  process.wait(INFINITE);
  DWORD code = process.exit_code();
  if (code == STILL_ACTIVE) code = platform::last_error();
  return static_cast<int>(code);
}

}  // namespace

int SetFirewallException(const char* programPath, const char* ruleName, bool add) {
  const std::string program = (programPath && *programPath) ? programPath : platform::executable_path();
  if (program.empty()) return -1;
  const std::string rule = (ruleName && *ruleName) ? ruleName : TavoFileNamePart(program);

  if (platform::os_version().major >= 6) {
    if (add)
      return RunNetsh({"advfirewall", "firewall", "add", "rule", "name=" + rule, "program=" + program,
                       "action=allow", "dir=in"});
    return RunNetsh({"advfirewall", "firewall", "delete", "rule", "name=" + rule, "program=" + program});
  }
  int rc = -1;
  for (const char* profile : {"profile=all", "profile=current"}) {
    if (add)
      rc = RunNetsh({"firewall", "add", "allowedprogram", "program=" + program, "name=" + rule,
                     "mode=enable", "scope=all", profile});
    else
      rc = RunNetsh({"firewall", "delete", "allowedprogram", "program=" + program, "name=" + rule, profile});
    if (rc == -1) return -1;
  }
  return rc;
}

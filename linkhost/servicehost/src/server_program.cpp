// A communication server program's command line and run decision (see server_program.h).
#include "servicehost/server_program.h"

#include <utility>

#include "platform/registry.h"
#include "platform/text.h"
#include "servicehost/server_registration.h"
#include "servicehost/service_module.h"

namespace {

// Turns a command line into one action: remove the registration, write it, or run the server.
// RunServerProgram initialises the process's module first, since each branch works through it. The
// run branch reads the registry to choose between service and local server; the start callback and
// the hooks take part in that branch only.
constexpr DWORD kLocalServiceChars = 260;

}  // namespace

ServerOption FindServerOption(const std::string& commandLine) {
  static const struct {
    const char* name;
    ServerOption option;
  } kOptions[] = {{"UnregServer", ServerOption::kUnregServer},
                  {"RegServer", ServerOption::kRegServer},
                  {"Service", ServerOption::kService}};
  for (size_t i = 0; i < commandLine.size(); ++i) {
    if (commandLine[i] != '-' && commandLine[i] != '/') continue;
    // The option must reach to the end of the line, so a hyphen in the path does no harm: in
    // "my-app.exe -Service" the text "app.exe -Service" matches nothing, and the second hyphen
    // decides.
    const std::string_view rest = std::string_view(commandLine).substr(i + 1);
    for (const auto& o : kOptions) {
      if (platform::equals_nocase(rest, o.name)) return o.option;
    }
  }
  return ServerOption::kRun;
}

std::string ServerCommandLine(int argc, char** argv) {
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

int RunServerProgram(const CServerIdentity& identity, const std::string& commandLine,
                     const std::function<void()>& start, const std::function<void()>& stop) {
  CServerRunHooks hooks;
  hooks.stopping = stop;
  return RunServerProgram(identity, commandLine, start, std::move(hooks));
}

int RunServerProgram(const CServerIdentity& identity, const std::string& commandLine,
                     const std::function<void()>& start, CServerRunHooks hooks) {
  CServiceModule& module = TavoServiceModule();
  module.Init(identity);
  switch (FindServerOption(commandLine)) {
    case ServerOption::kUnregServer:
      return module.UnregisterServer();
    case ServerOption::kRegServer:
      // The result is dropped here; RegisterServer calls Uninstall itself and returns the error of
      // a service that will not stop.
      module.UnregisterServer();
      return module.RegisterServer(true, false);
    case ServerOption::kService:
      module.SetServiceMode(true);
      return module.RegisterServer(true, true);
    case ServerOption::kRun:
      break;
  }
  {
    platform::RegKey appId;
    const LONG rc = OpenServerAppIdKey(identity, KEY_READ, &appId);
    if (rc != ERROR_SUCCESS) return rc;
    BYTE value[kLocalServiceChars];
    DWORD size = sizeof value;
    DWORD type = 0;
    // Any failure to read the value, not just its absence, selects local server mode.
    module.SetServiceMode(platform::reg_query_value(appId.get(), "LocalService", &type, value, &size) ==
                          ERROR_SUCCESS);
  }
  if (start) start();
  // Must follow Init, which clears the hooks.
  module.SetRunHooks(std::move(hooks));
  module.Start();
  // Covers the local server and a service that ended early; after a full ServiceMain the hook has
  // already run and this does nothing.
  module.RunStopping();
  return static_cast<int>(module.GetStatus().dwWin32ExitCode);
}

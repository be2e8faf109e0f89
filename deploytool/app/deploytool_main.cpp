// deploytool: the console installer that set-up scripts run. It writes nothing to
// its console: it reports through the debugger trace, message boxes and its exit
// code (0 done, 1 usage, 2 a step failed).
#include "command/run_install_command.h"
#include "console/console_main.h"

int main(int argc, char** argv) {
  deploytool::InstallContext ctx;
  return installtools::ExitStatus(
      deploytool::RunInstallCommand(ctx, installtools::CommandLineFromArgs(argc, argv)));
}

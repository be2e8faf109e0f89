// The installer as a whole: one call runs one command line and answers the exit
// code (0 all went well, 1 the usage box was shown, 2 a worker failed).
#pragma once
#include <string>

#include "command/install_context.h"

namespace deploytool {

// `command_line` is the whole line, the program's own path as its first word, in
// the ANSI code page.
int RunInstallCommand(InstallContext& ctx, const std::string& command_line);

}  // namespace deploytool

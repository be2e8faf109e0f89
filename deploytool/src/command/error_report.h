// The installer's error report and its trace helpers.
#pragma once
#include <string>
#include <string_view>

#include "command/install_context.h"

namespace deploytool {

// The system's text for an error number, or "unknown error %u (0x%08X)!".
std::string ErrorMessage(DWORD error);

// The error report for the thread's last error: with the verbose flag, a box
// ("LumoInstall - ERROR", error icon) with the error's text and `extra_line`
// behind it, cut to the box's 256 bytes; always a trace line of the text; and
// the result code 2.
void ReportError(InstallContext& ctx, std::string_view extra_line = {});

// The "\r\n" + name + " - " + "Windows NT x86" line some workers append.
std::string EnvironmentLine(std::string_view name);

// The box alone, shown only with the verbose flag, and the result code 2 (the INF
// worker traces nothing).
void ReportErrorWithoutTrace(InstallContext& ctx);

// Traces the thread's last error as text.
void TraceLastError();

}  // namespace deploytool

// The error report: box (verbose only), trace, result code.
#include "command/error_report.h"

#include "console/debug_trace.h"
#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace deploytool {

namespace {

constexpr std::size_t kBoxBytes = 256;

void ShowErrorBox(DWORD error, std::string_view extra_line) {
  std::string text = ErrorMessage(error);
  text.append(extra_line);
  // The box's text lives in 256 bytes with its NUL: a longer one is cut.
  if (text.size() > kBoxBytes - 1) text.resize(kBoxBytes - 1);
  platform::message_box("LumoInstall - ERROR", text, platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

std::string ErrorMessage(DWORD error) {
  std::string text = platform::error_text(error);
  if (text.empty()) text = platform::format("unknown error %u (0x%08X)!", error, error);
  return text;
}

std::string EnvironmentLine(std::string_view name) {
  return "\r\n" + std::string(name) + " - " + "Windows NT x86";
}

void ReportError(InstallContext& ctx, std::string_view extra_line) {
  const DWORD error = platform::last_error();
  if (ctx.verbose) ShowErrorBox(error, extra_line);
  installtools::TraceLine(ErrorMessage(error));
  ctx.fail();
}

void ReportErrorWithoutTrace(InstallContext& ctx) {
  if (ctx.verbose) ShowErrorBox(platform::last_error(), {});
  ctx.fail();
}

void TraceLastError() { installtools::TraceLine(ErrorMessage(platform::last_error())); }

}  // namespace deploytool

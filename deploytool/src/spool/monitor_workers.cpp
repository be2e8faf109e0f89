// "-instmon", "-delmon" and "-removemon": the port monitor.
#include "command/error_report.h"
#include "console/debug_trace.h"
#include "langtexts/language_files.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "spool/spool_text.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// Adds and deletes port monitors through the spooler. installMonitor also puts the language files
// in place, and deleteMonitor retries one named monitor and reports a final failure.
// DeleteMonitorsWhere instead walks the installed monitors and deletes those its predicate picks,
// only tracing what fails; removeMonitors calls it with a name prefix.
constexpr int kDeleteAttempts = 11;
constexpr DWORD kRetryWaitMs = 500;

// The monitor's dialogs and job texts (and those of the applet and the port tool)
// come from the language files: they go from the package's share/languages,
// beside the program's folder, into the installation's language folder.
void installLanguageFiles(InstallContext& ctx) {
  const std::string source = platform::executable_dir() + "/../share/languages";
  TraceLine("installing the language files into " + langtexts::language_folder());
  if (!langtexts::install_language_files(source)) ReportError(ctx, "\r\nlanguage files: " + source);
}

}  // namespace

void installMonitor(InstallContext& ctx, const char* dll, const char* monitor, const char*) {
  TraceLine("entering installMonitor()");
  std::u16string name = Wide(monitor), environment = Wide(kEnvironment), module = Wide(dll);
  MONITOR_INFO_2W info{name.data(), environment.data(), module.data()};
  // A monitor that is there already counts as success, so installing again raises no error. The
  // last error must be read directly after the call, before anything else can change it.
  if (!platform::AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) &&
      platform::last_error() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED)
    ReportError(ctx, EnvironmentLine(monitor));
  // Runs whether or not the monitor was added, so its own failure is reported separately.
  installLanguageFiles(ctx);
  TraceLine("leaving installMonitor()");
}

void deleteMonitor(InstallContext& ctx, const char* monitor, const char*) {
  TraceLine("entering deleteMonitor()");
  const std::u16string name = Wide(monitor), environment = Wide(kEnvironment);
  bool deleted = false;
  // Up to 11 attempts, each failure followed by a 500 ms wait. The error code is put back after
  // the sleep, so that it is still the deletion's when the loop ends and the report is made.
  for (int attempt = 0; attempt < kDeleteAttempts && !deleted; ++attempt) {
    deleted = platform::DeleteMonitorW(nullptr, environment.c_str(), name.c_str());
    if (!deleted) {
      const DWORD error = platform::last_error();
      ctx.sleep(kRetryWaitMs);
      platform::set_last_error(error);
    }
  }
  if (!deleted) ReportError(ctx, EnvironmentLine(monitor));
  TraceLine("leaving deleteMonitor()");
}

// Deletes the monitors that `wanted` picks; traces only.
bool DeleteMonitorsWhere(const std::function<bool(const std::string&)>& wanted, bool announce) {
  TraceLine("Deleting monitor");
  std::vector<BYTE> buffer;
  DWORD count = 0;
  // Only a failed enumeration makes the function return false; a monitor that cannot be deleted is
  // traced and the loop goes on to the next.
  if (!EnumerateInto([](LPBYTE b, DWORD cb, LPDWORD need, LPDWORD n) {
        return platform::EnumMonitorsW(nullptr, 1, b, cb, need, n);
      },
                     &buffer, &count)) {
    TraceLastError();
    return false;
  }
  const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::string name = Narrow(monitors[i].pName);
    TraceLine(name);
    if (!wanted(name)) continue;
    if (announce) TraceLine("Trying to delete it...");
    if (platform::DeleteMonitorW(nullptr, nullptr, monitors[i].pName)) {
      TraceLine("Deleted monitor:");
      TraceLine(name);
    } else {
      // Saved before the two trace lines and restored after them, so that TraceLastError shows the
      // deletion's error.
      const DWORD error = platform::last_error();
      TraceLine("Error deleting monitor:");
      TraceLine(name);
      platform::set_last_error(error);
      TraceLastError();
    }
  }
  return true;
}

void removeMonitors(InstallContext&) {
  // The first seven characters are compared without regard to case: "Orvanta Port" is picked,
  // "Orvant" is too short.
  DeleteMonitorsWhere([](const std::string& name) { return name.size() >= 7 && platform::equals_nocase(name.substr(0, 7), "ORVANTA"); },
                      true);
  TraceLine("All deleted!");
}

}  // namespace deploytool

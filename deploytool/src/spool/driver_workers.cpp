// "-instdrv", "-deldrv", "-chkdrv" and "-instinf": the printer driver and its files.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "command/error_report.h"
#include "console/debug_trace.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/winspool_drivers.h"
#include "spool/oem_inf.h"
#include "spool/spool_text.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

// Installs, checks and deletes the printer driver through the spooler and hands INF files to
// CopyOemInf. The text arguments are widened for the spooler calls, and a failed install, deletion
// or INF copy goes to the error report. checkDriverFiles only answers yes or no, looking for the
// file in the folder that DriverDirectory gets from the spooler.
constexpr int kDeleteAttempts = 11;
constexpr DWORD kRetryWaitMs = 500;
constexpr std::size_t kPathBytes = 260;

void TraceStep(int line) { TraceLine(platform::format("L: %d", line)); }

std::vector<std::u16string> SplitDoubleNul(const char* list) {
  std::vector<std::u16string> out;
  while (list && *list) {
    out.push_back(Wide(list));
    list += std::strlen(list) + 1;
  }
  return out;
}

}  // namespace

bool DriverDirectory(std::string* out, std::size_t size) {
  DWORD needed = 0;
  std::vector<BYTE> buffer(size * sizeof(char16_t));
  if (!platform::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()),
                                           &needed))
    return false;
  std::string dir = Narrow(reinterpret_cast<const char16_t*>(buffer.data()));
  // size limits the narrow text with its NUL, not just the wide buffer. *out is left alone on each
  // failure.
  if (dir.size() + 1 > size) {
    platform::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  *out = dir;
  return true;
}

bool checkDriverFiles(const char* file) {
  if (!file || !*file) return false;
  std::string path;
  if (!DriverDirectory(&path, kPathBytes)) return false;
  path += '\\';
  path += file;
  // The path lives in 260 bytes with its NUL: a longer one names no file here.
  if (path.size() + 1 > kPathBytes) return false;
  struct stat st {};
  if (::stat(platform::to_native_path(path).c_str(), &st) != 0) return false;
  // A file counts as present only if it is a regular file, has its owner's read bit set and is not
  // empty.
  return S_ISREG(st.st_mode) && (st.st_mode & S_IRUSR) && st.st_size != 0;
}

void installDriver(InstallContext& ctx, const char*, const char* model, const char* driver, const char* data,
                   const char* config, const char* help, const char* dependent) {
  TraceLine("entering installDriver()");
  std::u16string name = Wide(model), environment = platform::cp1252_to_utf16(kEnvironment);
  // info holds bare pointers into these strings, so they must live, unchanged, until
  // AddPrinterDriverExW returns.
  std::u16string driver_file = Wide(driver), data_file = Wide(data), config_file = Wide(config),
                 help_file = Wide(help);
  std::u16string dependent_list;
  // Rebuilds the list with a NUL after each name and one more at the end, as the spooler expects:
  // "a.dll" and "b.dll" give 6 + 6 + 1 = 13 units. With no names the list stays empty and a null
  // pointer is passed instead.
  for (const auto& f : SplitDoubleNul(dependent)) dependent_list += f + u'\0';
  if (!dependent_list.empty()) dependent_list += u'\0';
  DRIVER_INFO_3W info{};
  TraceStep(559);
  info.cVersion = 3;
  TraceStep(561);
  info.pName = name.data();
  TraceStep(563);
  info.pEnvironment = environment.data();
  TraceStep(565);
  info.pDriverPath = driver_file.data();
  TraceStep(567);
  info.pDataFile = data_file.data();
  TraceStep(569);
  info.pConfigFile = config_file.data();
  TraceStep(571);
  info.pHelpFile = help_file.data();
  TraceStep(573);
  info.pDependentFiles = dependent_list.empty() ? nullptr : dependent_list.data();
  const BOOL ok = platform::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES);
  TraceStep(575);
  if (!ok) ReportError(ctx, EnvironmentLine(model));
  TraceLine("leaving installDriver()");
}

void deleteDriver(InstallContext& ctx, const char* model) {
  TraceLine("entering deleteDriver()");
  const std::u16string name = Wide(model);
  bool deleted = false;
  for (int attempt = 0; attempt < kDeleteAttempts && !deleted; ++attempt) {
    deleted = platform::DeletePrinterDriverExW(nullptr, nullptr, name.c_str(), DPD_DELETE_UNUSED_FILES, 0);
    if (!deleted) {
      // The error is saved across the sleep, which may change it, so that the report after the
      // loop finds the code of the last attempt. Each failure waits, the last one too: 11 times
      // 500 ms is 5.5 seconds at most, besides the calls themselves.
      const DWORD error = platform::last_error();
      ctx.sleep(kRetryWaitMs);
      platform::set_last_error(error);
    }
  }
  if (!deleted) ReportError(ctx);
  TraceLine("leaving deleteDriver()");
}

void installInf(InstallContext& ctx, const char* inf) {
  if (!inf || !*inf) return;
  std::string full;
  // The copy runs only once the full path is known; a failure of either step is reported the same
  // way.
  if (!FullPathName(inf, kPathBytes, &full) || !CopyOemInf(full)) ReportErrorWithoutTrace(ctx);
}

}  // namespace deploytool

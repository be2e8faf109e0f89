/*
 * Runs the port tool for the dialog calls and answers the spooler's Xcv requests. Each dialog
 * builds an argument list and goes through runTool to executeShell, which blocks until the tool
 * has ended; adding a port then reads the device list to get a name for the caller. A failed
 * dialog reports through the last error, whereas XcvDataPort returns its error code directly.
 * Nothing is kept here between calls.
 */
#include "port/port_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log/monitor_logs.h"
#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "port/device_list.h"
#include "port/lumo_port_monitor.h"

namespace {

constexpr const char* kModule = "port_dialogs";

// A null text becomes an empty string, so callers can pass the spooler's pointers on unchecked.
std::string narrow(const char16_t* text) { return platform::utf16_to_cp1252(text ? text : u""); }

template <class... Args>
void mlog(LogSite site, unsigned level, const char* format, Args... args) {
  // Without a running module log the message is dropped; the calls here work the same without it.
  LogThread* log = moduleLog();
  if (!log) return;
  // A message without arguments is written as it is: no format string from a variable.
  if constexpr (sizeof...(Args) == 0) {
    log->printMessage(site, level, "%s", format);
  } else {
    log->printMessage(site, level, format, args...);
  }
}

BOOL runTool(const std::vector<std::string>& args) {
  // TRUE means that the tool ran to its end. Its exit code does not reach the caller, so a dialog
  // cannot tell from this what was done in the tool.
  if (LumoPortMonitor::executeShell(kPortToolPath, args)) return TRUE;
  platform::set_last_error(ERROR_CANCELLED);
  return FALSE;
}

}  // namespace

// The tool gets an argument vector, never a command line: a port name with
// blanks, quotes or %...% stays one argument and is not expanded.
BOOL LumoPortMonitor::executeShell(const std::string& program, const std::vector<std::string>& args) {
  // This joined line serves the log messages alone; the process is started with `args` itself.
  std::string line = program;
  for (const std::string& a : args) line += " " + a;
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::executeShell(%s)", line.c_str());
  std::string expanded = platform::expand_environment(program);
  if (expanded.empty()) {
    mlog(kModule, LOG_ERROR, "LumoPortMonitor::executeShell() - failed to expand string!");
    return FALSE;
  }
  std::string native = platform::to_native_path(expanded);
  platform::Process process;
  if (!process.start(native, args)) {
    mlog(kModule, LOG_ERROR, "Can't create process \"%s\" - rc=%u!", expanded.c_str(), platform::last_error());
    return FALSE;
  }
  // Waits in slices of 100 ms with no upper limit: the calling thread stays here as long as the
  // tool is open.
  while (process.wait(100) == WAIT_TIMEOUT) {
  }
  DWORD code = process.exit_code();
  // The loop also ends when a wait returns something other than a timeout, so the process is
  // checked for having really ended.
  if (code == STILL_ACTIVE) {
    mlog(kModule, LOG_ERROR, "Can't query result on process \"%s\"!", expanded.c_str());
    return FALSE;
  }
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::executeShell(%s) - rc=%u", line.c_str(), code);
  return TRUE;
}

BOOL AddPortUI(PCWSTR, HWND, PCWSTR, PWSTR* ppszPortNameOut) {
  // Cleared first, so that the caller finds null after each failure below.
  if (ppszPortNameOut) *ppszPortNameOut = nullptr;
  platform::debug_output("AddPort");
  if (!runTool({"-AddPort"})) return FALSE;
  if (!ppszPortNameOut) return TRUE;
  // Read after the tool has ended, since the tool edits the device files. The name handed back is
  // that of the last entry.
  std::vector<DeviceEntry> list = readDeviceList();
  if (list.empty()) {
    platform::set_last_error(ERROR_CANCELLED);
    return FALSE;
  }
  // The caller frees the name with free().
  const std::u16string& name = list.back().name;
  // calloc's zeros supply the terminator, so the copy below moves the characters alone: a name of
  // 4 characters takes 10 bytes, of which 8 are copied.
  auto* copy = static_cast<char16_t*>(std::calloc(name.size() + 1, sizeof(char16_t)));
  if (!copy) {
    platform::set_last_error(ERROR_CANCELLED);
    return FALSE;
  }
  std::memcpy(copy, name.data(), name.size() * sizeof(char16_t));
  *ppszPortNameOut = copy;
  return TRUE;
}

BOOL ConfigurePortUI(PCWSTR, HWND, PCWSTR pszPortName) { return runTool({"-ConfigPort", narrow(pszPortName)}); }

BOOL DeletePortUI(PCWSTR, HWND, PCWSTR pszPortName) { return runTool({"-DeletePort", narrow(pszPortName)}); }

BOOL LumoPortMonitor::XcvOpenPort(HANDLE, LPCWSTR, ACCESS_MASK, PHANDLE) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::XcvOpenPort()");
  return TRUE;
}

BOOL LumoPortMonitor::XcvClosePort(HANDLE) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::XcvClosePort()");
  return TRUE;
}

DWORD LumoPortMonitor::XcvDataPort(HANDLE, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                                   PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded) {
  std::string name = narrow(pszDataName);
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::XcvDataPort(%s)", pszDataName ? name.c_str() : "(null)");
  if (!pszDataName) return ERROR_INVALID_DATA;
  std::u16string input;
  if (pInputData) {
    auto* text = reinterpret_cast<const char16_t*>(pInputData);
    // Stops at a zero character or where no whole character is left, so the input needs no
    // terminator. With 5 bytes, characters 0 and 1 are read and the odd last byte is ignored.
    for (DWORD i = 0; 2 * i + 1 < cbInputData && text[i]; ++i) input.push_back(text[i]);
  }
  std::string inputText = narrow(input.c_str());
  std::u16string_view data(pszDataName);
  if (data == u"AddPort") {
    mlog(kModule, LOG_INFO, "add port '%s' ...", inputText.c_str());
    return ERROR_SUCCESS;
  }
  if (data == u"DeletePort") {
    mlog(kModule, LOG_INFO, "delete port '%s' ...", inputText.c_str());
    return ERROR_SUCCESS;
  }
  if (data == u"PortExists") {
    mlog(kModule, LOG_INFO, "port exists '%s' ...", inputText.c_str());
    return ERROR_SUCCESS;
  }
  if (data == u"MonitorUI") {
    // The size is in bytes and includes the terminator: 15 characters give 2 * 16 = 32. It is
    // reported before the buffer is checked, so a caller can ask with a null buffer first and call
    // again with enough room.
    DWORD needed = static_cast<DWORD>(2 * (std::char_traits<char16_t>::length(kModuleFileName) + 1));
    if (pcbOutputNeeded) *pcbOutputNeeded = needed;
    if (!pOutputData || cbOutputData < needed) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(pOutputData, kModuleFileName, needed);
    mlog(kModule, LOG_DEBUG, "monitor UI -> '%s'", narrow(kModuleFileName).c_str());
    return ERROR_SUCCESS;
  }
  return ERROR_INVALID_DATA;
}

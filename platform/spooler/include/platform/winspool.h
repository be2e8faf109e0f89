// The print spooler's client calls, with the semantics callers rely on:
//
// - BOOL results with the reason in the thread's last error (platform::last_error);
//   calls that return a Win32 number (GetPrinterDataW, SetPrinterDataW, XcvDataW)
//   return it instead.
// - Size negotiation: a buffer too small (or none) answers FALSE with
//   ERROR_INSUFFICIENT_BUFFER (122) and *pcbNeeded set; records stand at the start
//   of the buffer, their strings and device modes behind them.
// - Access rights: a handle opened for use (the default) reads and submits; changing
//   the printer (SetPrinterW, SetPrinterDataW, DeletePrinter) and other users' jobs
//   needs PRINTER_ACCESS_ADMINISTER (PRINTER_ALL_ACCESS). Without it: ERROR_ACCESS_DENIED.
//
// Where the calls run: inside the spooler daemon (a port monitor calling back from
// its port thread while a daemon thread waits in WritePort) they run in process and
// take only the spooler's short state lock, never one held across a monitor call.
// In any other process they reach the daemon `spoold` through the object layer,
// which starts the spooler service on demand and refuses a peer of another user
// (ERROR_ACCESS_DENIED).
//
// A port monitor loaded by the daemon finds these functions in the daemon itself:
// it links none of the spooler's libraries and leaves the symbols to the loader.
#pragma once
#include <string>

#include "platform/winspool_types.h"

namespace platform {

BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSW* pDefault);
BOOL ClosePrinter(HANDLE hPrinter);

DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded);
DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData);

// Level 2 (and 4). SetPrinterW: Level 0 with a Command (PAUSE, RESUME, PURGE), or
// level 2 with a record (port, driver, comment, location, default device mode).
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
BOOL EnumPrintersW(DWORD Flags, LPCWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);
// Level 2: pPrinterName, pPortName and pDriverName are needed; pDevMode (the
// default device mode) is kept when given. Answers an open handle with all access.
HANDLE AddPrinterW(LPCWSTR pName, DWORD Level, LPBYTE pPrinter);
BOOL DeletePrinter(HANDLE hPrinter);

// GetJobW levels 1 and 2; SetJobW level 0 (a Command) or 1 (Status, pStatus,
// Priority, Position, pDocument) or 2 (as 1); EnumJobsW levels 1 and 2.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned);

// Forms, level 1, with sizes in thousandths of a millimetre. The handle may be a
// printer's or the server's (OpenPrinterW with no name).
BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName);

// Ports are what the monitors' EnumPorts report. AddPortW, ConfigurePortW and
// DeletePortW run the monitor's port dialogs (MONITORUI) in this process when the
// monitor names a UI module through Xcv "MonitorUI", else the monitor's own entries.
BOOL EnumPortsW(LPCWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL AddPortW(LPCWSTR pName, HWND hWnd, LPCWSTR pMonitorName);
BOOL ConfigurePortW(LPCWSTR pName, HWND hWnd, LPCWSTR pPortName);
BOOL DeletePortW(LPCWSTR pName, HWND hWnd, LPCWSTR pPortName);

// Level 2. ERROR_PRINT_MONITOR_ALREADY_INSTALLED (3006) when the name is taken; a
// module that is missing (ERROR_MOD_NOT_FOUND), not a shared object
// (ERROR_BAD_FORMAT) or without InitializePrintMonitor2 (ERROR_PROC_NOT_FOUND) is
// refused and not recorded. pDLLName is a file in System32 or a full Windows path.
BOOL AddMonitorW(LPCWSTR pName, DWORD Level, LPBYTE pMonitors);
BOOL DeleteMonitorW(LPCWSTR pName, LPCWSTR pEnvironment, LPCWSTR pMonitorName);
BOOL EnumMonitorsW(LPCWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned);

// A handle opened on ",XcvMonitor <monitor>" or ",XcvPort <port>" (the server name
// before the comma is empty). Returns TRUE when the call reached the monitor; its
// own result is in *pdwStatus.
BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
              DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

// Job submission. StartDocPrinterW answers the job id (0 on failure). The job's
// device mode is the one the handle was opened with (PRINTER_DEFAULTSW::pDevMode),
// else the printer's default; a job is queued for printing at EndDocPrinter and is
// kept across restarts of the daemon from then on.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
BOOL EndPagePrinter(HANDLE hPrinter);
BOOL WritePrinter(HANDLE hPrinter, const void* pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndDocPrinter(HANDLE hPrinter);
BOOL AbortPrinter(HANDLE hPrinter);

// ---------------------------------------------------------------------------------
// Beyond the Windows calls: how a finished job went. A job leaves the queue when it
// is done; the spooler keeps the outcome of the recent ones for `spoolctl wait`.
struct JobOutcome {
  enum class Result : DWORD { kUnknown = 0, kSent = 1, kDeleted = 2, kError = 3 };
  Result result = Result::kUnknown;
  std::u16string status_text;  // the last status text the monitor set ("" for none)
  std::u16string detail;       // the spooler's own words for an error
};
// FALSE with ERROR_INVALID_PARAMETER when the spooler knows no outcome of the job
// (it is still queued, or was never there).
BOOL GetJobOutcome(HANDLE hPrinter, DWORD JobId, JobOutcome* outcome);

// The drivers' records: one key per driver name under HKLM. `Render Program` (REG_SZ,
// a Windows path, environment variables expanded) is what `spoolctl print -d` runs
// as <program> <printer> <file> <document>; the program submits the job itself.
// A driver stand-in keeps its own files beside it: `Data File` (the printer
// description) and `Plug-in File` (the rendering plug-in module).
inline constexpr const char16_t* kPrinterDriversKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Linux\\Drivers\\";
inline constexpr const char16_t* kRenderProgramValue = u"Render Program";
inline constexpr const char16_t* kDriverDataFileValue = u"Data File";
inline constexpr const char16_t* kDriverPluginFileValue = u"Plug-in File";

// The name of the spooler service and the installation of its daemon: the service
// entry (start type automatic) and the class through which clients reach it.
inline constexpr const char* kSpoolerServiceName = "Spooler";
DWORD InstallSpoolerService(const std::string& daemon_path);
DWORD UninstallSpoolerService();

}  // namespace platform

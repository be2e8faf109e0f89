// LumoPortMonitor: one opened port of the spooler. Its address is the port handle
// the spooler holds. Every job operation of the port runs on the port's own
// worker thread (port_worker.cpp), so its job handler, parser and server
// connection are only ever used by that thread:
//   lumo_port_monitor.cpp   the port list, the module lock, the MONITOR2 entries
//   port_worker.cpp         the call protocol, the worker loop, the idle clean-up
//   port_job.cpp            job start, data and end; statistics
//   job_cancel.cpp          ending or holding a job at the spooler
//   port_dialogs.cpp        the port tool and the Xcv entries
#pragma once
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device/lumo_device.h"
#include "handler/lumo_handler.h"
#include "handler/spooler_job_calls.h"
#include "log/log_thread.h"
#include "markup/xml_parser.h"
#include "platform/sync.h"
#include "platform/winspool_types.h"

class LumoPortMonitor : public SpoolerJobCalls, public PrinterDataReader {
 public:
  static constexpr DWORD kSignature1 = 0x4C554D4F;  // 'LUMO'
  static constexpr DWORD kSignature2 = 0x504D4F4E;  // 'PMON'
  static constexpr DWORD kSignature3 = 0x2D4E5434;  // '-NT4'

  enum OpCode : DWORD {
    kOpOpen = 1000,
    kOpClose = 1100,
    kOpStartDoc = 1200,
    kOpEndDoc = 1300,
    kOpWrite = 1500,
    kOpRead = 1600,
  };

  LumoPortMonitor(std::u16string_view name, LONG deviceCategory);
  ~LumoPortMonitor() override;
  LumoPortMonitor(const LumoPortMonitor&) = delete;
  LumoPortMonitor& operator=(const LumoPortMonitor&) = delete;

  // MONITOR2 entries.
  static BOOL EnumPorts(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                        LPDWORD pcReturned);
  static BOOL OpenPort(HANDLE hMonitor, LPWSTR pName, PHANDLE phPort);
  static BOOL StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
  static BOOL WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
  static BOOL ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
  static BOOL EndDocPort(HANDLE hPort);
  static BOOL ClosePort(HANDLE hPort);
  static BOOL AddPortEx(HANDLE hMonitor, LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
  static BOOL XcvOpenPort(HANDLE hMonitor, LPCWSTR pszObject, ACCESS_MASK GrantedAccess, PHANDLE phXcv);
  static DWORD XcvDataPort(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData,
                           PBYTE pOutputData, DWORD cbOutputData, PDWORD pcbOutputNeeded);
  static BOOL XcvClosePort(HANDLE hXcv);
  static void Shutdown(HANDLE hMonitor);

  // The port object behind a handle, or null: a handle that is not in the port
  // list is never read.
  static LumoPortMonitor* ConvertPortHandle(HANDLE handle);
  // The port of exactly this name (case-sensitive), or null.
  static LumoPortMonitor* FindMonitor(std::u16string_view name);
  // Stops every port's worker and log and frees the ports (module unload).
  static void DeleteAllMonitors();
  // The module lock: serialises OpenPort's lookup and creation, ClosePort's and
  // the unload's taking ports out of the list. Re-entrant for its holder. The list
  // itself has a lock of its own, held only while it is read or changed, so a
  // handle check never waits for another port's work; no server call, log stop
  // or worker call runs under either lock.
  static std::recursive_mutex& moduleLock();

  // Runs the port tool with its options and waits for its end.
  static BOOL executeShell(const std::string& program, const std::vector<std::string>& args);

  // Worker calls (call protocol); 0 when the protocol fails.
  DWORD callOpenPort();
  DWORD callClosePort();
  DWORD callStartDocPort(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
  DWORD callEndDocPort();
  DWORD callWritePort(LPBYTE data, DWORD count, LPDWORD written);
  DWORD callReadPort(LPBYTE buffer, DWORD size, LPDWORD read);
  // Starts the worker once.
  void start();
  // Ends the worker; false when it did not end within the stop wait (10 s): it is
  // left running, and the port must not be freed.
  bool stop();

  // JobSpooler: the handler ends or holds its job, reports it printed, records
  // statistics.
  void cancelPrintJob(std::u16string_view printer, DWORD jobId, unsigned reason) override;
  void jobPrinted(std::u16string_view printer, DWORD jobId) override;
  void writeStatistics(bool failed, bool atStart, unsigned message) override;
  // PrinterDataReader for the device's registry commands.
  DWORD readPrinterData(std::u16string_view printer, std::u16string_view valueName, BYTE* buffer, DWORD size,
                        bool* openFailed) override;

  // The job's reason kept since the last clear (0: none); one per port.
  unsigned getLastPrintError() const { return lastPrintError_; }
  void resetLastPrintError() { lastPrintError_ = 0; }

  const std::u16string& portName() const { return portName_; }
  LONG deviceCategory() const { return deviceCategory_; }
  LogThread* portLog() const { return portLog_.get(); }
  LumoDevice* device() const { return device_.get(); }
  bool inJob() const { return inJob_; }
  // Test hook: makes the idle clean-up see the last activity `seconds` ago.
  void ageLastActivity(long seconds) { lastActivity_ -= seconds; }
  // Test hook: how many idle waits have ended and been checked for the clean-up.
  unsigned idleChecks() const { return idleChecks_; }
  // Test hook: how long stop waits for the worker to end.
  void setStopWait(DWORD ms) { stopWaitMs_ = ms; }

 private:
  friend class PortTestAccess;
  DWORD call(DWORD op, std::uintptr_t a1 = 0, std::uintptr_t a2 = 0, std::uintptr_t a3 = 0, std::uintptr_t a4 = 0);
  void workerThread();
  void idleCleanUp(unsigned cleanUpAfter);
  DWORD dispatch(DWORD op);
  void log(LogSite site, unsigned level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  BOOL _openPort() { return TRUE; }
  BOOL _closePort();
  // Ends the job's parser, the handler and the connection on the worker, the
  // thread that made them (the connection joined the object layer there).
  void releaseJobObjects();
  BOOL _startDocPort(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
  BOOL _writePort(LPBYTE data, DWORD count, LPDWORD written);
  BOOL _readPort(LPBYTE, DWORD, LPDWORD read) {
    if (read) *read = 0;
    return FALSE;
  }
  BOOL _endDocPort();
  // Dialog (when dialogs are on), then end or hold the job with `reason`.
  BOOL failJob(const char* logLine, unsigned reason, bool dialog = true);
  // At a job's start: records it, or, when its last pass on this port did not end
  // cleanly, sets its status to say whether a label of that pass may have printed.
  void noteRestart();
  void cancelJob(unsigned reason);

  DWORD signature_[3];
  std::u16string portName_;
  std::u16string printerName_;
  HANDLE printer_ = nullptr;
  // Worker.
  std::thread worker_;
  std::atomic<bool> run_{false};
  std::timed_mutex callMutex_;
  platform::Event callEvent_;
  platform::Event resultEvent_;
  platform::Event workerEnded_{true, false};
  DWORD stopWaitMs_ = 10000;
  DWORD op_ = 0;
  std::uintptr_t args_[7] = {};
  DWORD result_ = 0;
  // Job.
  std::u16string statisticsName_;
  DWORD jobId_ = 0;
  std::unique_ptr<XMLParser> parser_;
  std::unique_ptr<LumoHandler> handler_;
  std::unique_ptr<LumoDevice> device_;
  LONG deviceCategory_;
  std::atomic<std::time_t> lastActivity_{0};
  std::atomic<bool> inJob_{false};
  std::atomic<unsigned> idleChecks_{0};
  std::unique_ptr<LogThread> portLog_;
  std::atomic<unsigned> lastPrintError_{0};
  // This run of the job has already been held (paused and restarted).
  bool runHeld_ = false;
  // Statistics: read when a job for another printer than the last starts.
  std::u16string statisticsPrinter_;
  bool writeStatistics_ = false;
  std::string statisticsPath_;
};

// The module's set-up and tear-down (load and unload of the shared object).
bool initializeDll();
bool cleanupDll();

// A port monitor for the spooler's tests. It records every call it gets, one line
// each, in <root>/testmon/calls.log, and each job's bytes in
// <root>/testmon/job-<id>.bin (emptied at StartDocPort). It is told what to do by
// <root>/testmon/script, read at every call, lines "key=value":
//
//   ports=A,B           the ports it reports (default TEST1)
//   write_max=<n>       accept at most n bytes per WritePort
//   on_write=<action>   at the first WritePort of a job, on a worker thread of its
//                       own while the spooler's thread waits in WritePort:
//     pause_restart     GetJobW 2, SetJobW 1 (error, "paper out"), SetPrinterW
//                       PAUSE, SetJobW RESTART, and WritePort fails
//     wait_delete       GetJobW 1 until the job shows the deleting bit, then fails
//     block             waits until <root>/testmon/release exists, then goes on
//     fail              WritePort fails
//   on_end=block        EndDocPort waits as block does, after recording "blocked at end"
//   once=1              an action runs for one job only (the first that meets it)
//   sent=1              EndDocPort reports the job sent to the printer (SetJobW)
//   cbsize=<n>          the table size InitializePrintMonitor2 reports (read once)
//
// It links none of the spooler's libraries: the client calls come from the
// process that loads it, as for any monitor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/winspool.h"

namespace {

// Acts as a port monitor whose behaviour a test sets through files and reads back from files. The
// spooler gets a table of functions from InitializePrintMonitor2, and OpenPort hands it a Port
// that StartDocPort, WritePort and EndDocPort share until ClosePort frees it. StartDocPort has to
// run before the first write, since it stores the job and printer that the later calls use. The
// script is read anew whenever it is needed, so a test can change it in the middle of a job. The
// dialog functions have a table of their own and use none of the port state.
std::string root_dir() {
  // Without the variable the files go under /tmp. The null test is needed because a std::string
  // cannot be built from a null pointer.
  const char* root = std::getenv("ORVANTA_ROOT");
  std::string dir = std::string(root ? root : "/tmp") + "/testmon";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// The mutex keeps the spooler's threads and the action worker apart within one process. Another
// process that loads the module for its dialogs writes to the same file, and there O_APPEND puts
// each line at the end.
void record(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::string text = line + "\n";
  int fd = ::open((root_dir() + "/calls.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A log that cannot be opened loses the line without a word, and the monitor's call goes on.
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// A missing file gives an empty map, which means default behaviour. When a key occurs twice the
// last line wins.
std::map<std::string, std::string> script() {
  std::map<std::string, std::string> values;
  std::ifstream in(root_dir() + "/script");
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    // Splits at the first '=', so "ports=A,B" gives the key "ports" and the value "A,B". Lines
    // without one are skipped.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// A null pointer gives an empty string, so callers can pass optional names as they are. Anything
// outside ASCII becomes '?'.
std::string narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return out;
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The state behind a port handle: made by OpenPort, owned by the spooler's handle and deleted by
// ClosePort.
struct Port {
  std::string name;
  // Kept from StartDocPort, because the actions and the sent report open the printer by this name
  // to call back into the spooler.
  std::u16string printer;
  DWORD job = 0;
  // True until the first WritePort of a job, so that on_write acts once per StartDocPort.
  bool first_write = true;
};

// Says whether an action may run, and uses up its single turn if the script has "once".
bool action_allowed(const std::map<std::string, std::string>& s, const std::string& action) {
  // Only the presence of the key counts, not its value.
  if (s.count("once") == 0) return true;
  std::string marker = root_dir() + "/fired-" + action;
  // O_EXCL lets just one caller create the marker, so the first one wins even against another
  // thread. The file stays in the test's root, so the action also counts as done after a restart.
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Waits until <root>/testmon/release exists (at most a minute).
void wait_for_release() {
  // Returns in the same way for a release and for the deadline. Nobody here removes the release
  // file, so later waits end at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::access((root_dir() + "/release").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The actions run here, on a thread of the monitor's own, like a port worker.
BOOL run_action(Port* port, const std::string& action) {
  using namespace platform;
  HANDLE printer = nullptr;
  // The actions pause the printer and change jobs, which needs more than the right to print.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(port->printer.c_str(), &printer, &all)) {
    record("OpenPrinterW failed " + std::to_string(last_error()));
    return FALSE;
  }
  BOOL result = TRUE;
  if (action == "pause_restart") {
    DWORD needed = 0;
    // Asks with no buffer first, as a real monitor would, and logs the outcome so that a test can
    // check the size negotiation.
    BOOL ok = GetJobW(printer, port->job, 2, nullptr, 0, &needed);
    record("GetJobW level 2 probe ok=" + std::to_string(ok) + " error=" + std::to_string(last_error()) +
           " needed>0=" + std::to_string(needed > 0));
    std::string buf(needed, '\0');
    ok = GetJobW(printer, port->job, 2, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed);
    const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
    // The record is looked at only if the call succeeded. Otherwise the buffer may be empty and
    // hold nothing to read.
    record("GetJobW level 2 ok=" + std::to_string(ok) + " devmode=" + (ok && info->pDevMode ? "yes" : "no") +
           " document=" + (ok ? narrow(info->pDocument) : ""));
    JOB_INFO_1W job{};
    std::u16string text = u"paper out";
    job.JobId = port->job;
    job.Status = JOB_STATUS_ERROR;
    job.pStatus = text.data();
    record("SetJobW level 1 ok=" + std::to_string(SetJobW(printer, port->job, 1, reinterpret_cast<LPBYTE>(&job), 0)));
    // The pause comes before the restart, so the restarted job finds the printer paused instead of
    // being printed again straight away.
    record("SetPrinterW PAUSE ok=" + std::to_string(SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE)));
    record("SetJobW RESTART ok=" + std::to_string(SetJobW(printer, port->job, 0, nullptr, JOB_CONTROL_RESTART)));
    result = FALSE;
  } else if (action == "wait_delete") {
    record("waiting for delete");
    // The write fails after the deadline too, so only the line "deleting seen" tells a test that
    // the bit really showed up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      DWORD needed = 0;
      // Aligned to 8 because the buffer is read as a JOB_INFO_1W, which holds pointers.
      alignas(8) BYTE buf[2048];
      if (GetJobW(printer, port->job, 1, buf, sizeof buf, &needed) &&
          (reinterpret_cast<const JOB_INFO_1W*>(buf)->Status & JOB_STATUS_DELETING)) {
        record("deleting seen");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result = FALSE;
  } else if (action == "block") {
    record("blocked");
    wait_for_release();
  } else if (action == "fail") {
    result = FALSE;
  }
  // An action name without a branch above ends up here with TRUE, and the write goes on as usual.
  ClosePrinter(printer);
  return result;
}

// Empty names are dropped: "A,,B" gives two ports and "ports=" gives none.
std::vector<std::u16string> port_names(const std::map<std::string, std::string>& s) {
  std::vector<std::u16string> names;
  std::stringstream in(s.count("ports") ? s.at("ports") : "TEST1");
  std::string name;
  while (std::getline(in, name, ','))
    if (!name.empty()) names.push_back(widen(name));
  return names;
}

// Fills the buffer from both ends: fixed records from the front, their strings from the back. The
// size is worked out and stored before any check, so a caller whose buffer is too small learns
// what to bring.
BOOL EnumPorts(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  const std::vector<std::u16string> names = port_names(script());
  const std::u16string monitor = u"Test Monitor", description = u"Test Port";
  const std::size_t record_size = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  std::size_t needed = 0;
  for (const auto& n : names) {
    // With LUMO1 at level 2 the strings take 12 bytes for the name and (13 + 10) * 2 = 46 for the
    // monitor and description, so 58 bytes on top of the record.
    needed += record_size + (n.size() + 1) * 2;
    if (Level == 2) needed += (monitor.size() + 1 + description.size() + 1) * 2;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  *pcReturned = 0;
  record("EnumPorts level=" + std::to_string(Level) + " cb=" + std::to_string(cbBuf) + " name=" + narrow(pName));
  if (Level != 1 && Level != 2) {
    platform::set_last_error(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // A null buffer counts as too small whatever size is given with it, even when there are no
  // ports.
  if (cbBuf < needed || !pPorts) {
    platform::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::size_t tail = cbBuf;
  // Places a string before the previous one and returns its address. Rounding down keeps it on an
  // even address: with 101 bytes and a 12-byte string, 89 becomes 88. Since needed is always even,
  // an odd buffer that passed the check has the spare byte this costs.
  auto put = [&](const std::u16string& s) {
    tail -= (s.size() + 1) * 2;
    tail &= ~std::size_t{1};
    std::memcpy(pPorts + tail, s.c_str(), (s.size() + 1) * 2);
    return reinterpret_cast<LPWSTR>(pPorts + tail);
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (Level == 1) {
      PORT_INFO_1W r{put(names[i])};
      // Copied rather than written through a cast pointer, as the caller's buffer need not be
      // aligned for the record.
      std::memcpy(pPorts + i * record_size, &r, sizeof r);
    } else {
      PORT_INFO_2W r{put(names[i]), put(monitor), put(description), PORT_TYPE_WRITE, 0};
      std::memcpy(pPorts + i * record_size, &r, sizeof r);
    }
  }
  *pcReturned = static_cast<DWORD>(names.size());
  return TRUE;
}

// Opens any name, whether or not the script lists it, and makes a new Port each time.
BOOL OpenPort(HANDLE, LPWSTR pName, PHANDLE pHandle) {
  record("OpenPort " + narrow(pName));
  *pHandle = new Port{narrow(pName), {}, 0, true};
  return TRUE;
}

// Resets the port for a job. A job that is started again gets an empty file and a fresh first
// write, so its on_write action runs again unless the script has "once".
BOOL StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  auto* port = static_cast<Port*>(hPort);
  // The printer name must not be null, unlike the document info, which is tested before use.
  port->printer = pPrinterName;
  port->job = JobId;
  port->first_write = true;
  const auto* doc = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  record("StartDocPort " + port->name + " printer=" + narrow(pPrinterName) + " job=" + std::to_string(JobId) +
         " level=" + std::to_string(Level) + " datatype=" + narrow(doc ? doc->pDatatype : nullptr));
  // Opening with trunc is the whole effect: the temporary stream creates or empties the file and
  // closes it again.
  std::ofstream((root_dir() + "/job-" + std::to_string(JobId) + ".bin").c_str(), std::ios::binary | std::ios::trunc);
  return TRUE;
}

// Runs the scripted action on a job's first write, then appends what it accepts to the job's file.
// An action that fails returns before any byte is taken.
BOOL WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  auto* port = static_cast<Port*>(hPort);
  auto s = script();
  *pcbWritten = 0;
  if (port->first_write && s.count("on_write")) {
    // Cleared before the action runs, so a write tried again after a failure does not set it off a
    // second time.
    port->first_write = false;
    const std::string action = s["on_write"];
    if (action_allowed(s, action)) {
      BOOL result = TRUE;
      // The worker uses locals by reference, which holds only because it is joined before they go
      // out of scope. The spooler's thread waits here for as long as the action takes.
      std::thread worker([&] { result = run_action(port, action); });
      worker.join();
      if (!result) {
        record("WritePort fails");
        // Set here, after the join, so that it is set on the thread that returns to the spooler
        // and not on the worker.
        platform::set_last_error(ERROR_GEN_FAILURE);
        return FALSE;
      }
    }
  }
  port->first_write = false;
  DWORD take = cbBuf;
  // With write_max=3 and 10 bytes offered it takes 3 and still returns TRUE, so the spooler has to
  // send the other 7 again.
  if (s.count("write_max")) take = std::min<DWORD>(take, static_cast<DWORD>(std::atoi(s["write_max"].c_str())));
  std::ofstream out((root_dir() + "/job-" + std::to_string(port->job) + ".bin").c_str(),
                    std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(pBuffer), take);
  *pcbWritten = take;
  record("WritePort " + std::to_string(cbBuf) + " took " + std::to_string(take));
  return TRUE;
}

// There is nothing to read back: zero bytes and failure, with no last error set.
BOOL ReadPort(HANDLE, LPBYTE, DWORD, LPDWORD pcbRead) {
  *pcbRead = 0;
  return FALSE;
}

BOOL EndDocPort(HANDLE hPort) {
  auto* port = static_cast<Port*>(hPort);
  record("EndDocPort " + port->name + " job=" + std::to_string(port->job));
  auto s = script();
  // The marker has its own name, so with "once" a block at the end and a block in WritePort each
  // get their turn.
  if (s.count("on_end") && s["on_end"] == "block" && action_allowed(s, "end_block")) {
    record("blocked at end");
    wait_for_release();
  }
  if (s.count("sent")) {
    HANDLE printer = nullptr;
    // If the printer cannot be opened the report is left out, and EndDocPort succeeds all the
    // same.
    if (platform::OpenPrinterW(port->printer.c_str(), &printer, nullptr)) {
      platform::SetJobW(printer, port->job, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
      platform::ClosePrinter(printer);
    }
  }
  return TRUE;
}

BOOL ClosePort(HANDLE hPort) {
  auto* port = static_cast<Port*>(hPort);
  record("ClosePort " + port->name);
  delete port;
  return TRUE;
}

// Succeeds for any object and hands out a null handle, as the Xcv functions keep no state and
// ignore the one they get.
BOOL XcvOpenPort(HANDLE, LPCWSTR pszObject, ACCESS_MASK, PHANDLE phXcv) {
  record("XcvOpenPort " + narrow(pszObject));
  *phXcv = nullptr;
  return TRUE;
}

// Returns an error code, not a BOOL, and leaves the last error alone.
DWORD XcvDataPort(HANDLE, LPCWSTR pszDataName, PBYTE, DWORD, PBYTE pOutputData, DWORD cbOutputData,
                  PDWORD pcbOutputNeeded) {
  const std::string name = narrow(pszDataName);
  record("XcvDataPort " + name);
  if (name != "MonitorUI") return ERROR_INVALID_DATA;
  // The answer is fixed, so a copy installed under another file name also names testmon.so as its
  // dialog module.
  const std::u16string module = u"testmon.so";
  *pcbOutputNeeded = static_cast<DWORD>((module.size() + 1) * 2);
  if (!pOutputData || cbOutputData < *pcbOutputNeeded) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(pOutputData, module.c_str(), *pcbOutputNeeded);
  return ERROR_SUCCESS;
}

BOOL XcvClosePort(HANDLE) {
  record("XcvClosePort");
  return TRUE;
}

void Shutdown(HANDLE) { record("Shutdown"); }

// Shows nothing and just logs its third argument, which is the monitor's name when AddPortW calls
// it. The last argument, for a new port's name, is left untouched.
BOOL AddPortUI(PCWSTR, HWND, PCWSTR pszPortNameIn, PWSTR*) {
  record("AddPortUI " + narrow(pszPortNameIn) + " pid=" + std::to_string(::getpid()));
  return TRUE;
}
BOOL ConfigurePortUI(PCWSTR, HWND, PCWSTR pszPortName) {
  record("ConfigurePortUI " + narrow(pszPortName) + " pid=" + std::to_string(::getpid()));
  return TRUE;
}
BOOL DeletePortUI(PCWSTR, HWND, PCWSTR pszPortName) {
  record("DeletePortUI " + narrow(pszPortName) + " pid=" + std::to_string(::getpid()));
  return TRUE;
}

// Filled in while the module loads. The braces zero the entries not set below, so functions this
// monitor lacks are null pointers. It is not const because InitializePrintMonitor2 may change the
// size.
MONITOR2 g_monitor = [] {
  MONITOR2 m{};
  m.cbSize = sizeof(MONITOR2);
  m.pfnEnumPorts = EnumPorts;
  m.pfnOpenPort = OpenPort;
  m.pfnStartDocPort = StartDocPort;
  m.pfnWritePort = WritePort;
  m.pfnReadPort = ReadPort;
  m.pfnEndDocPort = EndDocPort;
  m.pfnClosePort = ClosePort;
  m.pfnXcvOpenPort = XcvOpenPort;
  m.pfnXcvDataPort = XcvDataPort;
  m.pfnXcvClosePort = XcvClosePort;
  m.pfnShutdown = Shutdown;
  return m;
}();

MONITORUI g_ui{sizeof(MONITORUI), AddPortUI, ConfigurePortUI, DeletePortUI};

}  // namespace

// The table it returns is static, so the pointer stays good while the module is loaded. phMonitor
// gets the same address, but the functions here ignore that handle.
extern "C" __attribute__((visibility("default"))) MONITOR2* InitializePrintMonitor2(MONITORINIT* init, PHANDLE phMonitor) {
  record("InitializePrintMonitor2 key=" + std::string(init && init->hckRegistryRoot ? "yes" : "no"));
  auto s = script();
  // Changes the reported size only. The entries stay filled, so a caller that reads past a small
  // size would find working functions there, which is what a test can detect.
  if (s.count("cbsize")) g_monitor.cbSize = static_cast<DWORD>(std::atoi(s["cbsize"].c_str()));
  *phMonitor = &g_monitor;
  return &g_monitor;
}

// The entry for the process that shows the dialogs. It needs no prior InitializePrintMonitor2, as
// the table is complete from the start.
extern "C" __attribute__((visibility("default"))) MONITORUI* InitializePrintMonitorUI() { return &g_ui; }

// The port list, the module lock and the MONITOR2 entries that take a port.
#include "port/lumo_port_monitor.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "log/monitor_logs.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "port/device_list.h"
#include "port/port_enum.h"
#include "settings/general_settings.h"

namespace {

constexpr const char* kModule = "lumo_port_monitor";

// The opened ports, in the order they were opened.
std::vector<LumoPortMonitor*>& portList() {
  static std::vector<LumoPortMonitor*> list;
  return list;
}
// Guards the port list alone and is held only while the list is read or changed,
// never across a call: a handle check never waits for another port's work.
std::mutex& listLock() {
  static std::mutex lock;
  return lock;
}

std::string narrow(std::u16string_view text) { return platform::utf16_to_cp1252(text); }
// A spooler argument for the log, "(null)" when there is none.
std::string narrow(const char16_t* text) { return text ? narrow(std::u16string_view(text)) : std::string("(null)"); }

// Formats one line into `log` when its level lets the line through.
void vlogTo(LogThread* log, LogSite site, unsigned level, const char* format, va_list args) {
  if (!log || level > log->level()) return;
  char line[2048];
  std::vsnprintf(line, sizeof line, format, args);
  log->printMessage(site, level, "%s", line);
}

void mlog(LogSite site, unsigned level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void mlog(LogSite site, unsigned level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlogTo(moduleLog(), site, level, format, args);
  va_end(args);
}

unsigned handleValue(const void* handle) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle)); }

// Ends the port's connection on its worker (the close operation), ends the worker
// and frees the port; one whose worker did not end is left.
void destroyPort(LumoPortMonitor* port) {
  port->callClosePort();
  if (!port->stop()) {
    mlog(kModule, LOG_ERROR, "worker of port 0x%08X did not end - port object left", handleValue(port));
    return;
  }
  delete port;
}

}  // namespace

std::recursive_mutex& LumoPortMonitor::moduleLock() {
  static std::recursive_mutex lock;
  return lock;
}

LumoPortMonitor::LumoPortMonitor(std::u16string_view name, LONG deviceCategory)
    : signature_{kSignature1, kSignature2, kSignature3},
      portName_(name),
      statisticsName_(name),
      deviceCategory_(deviceCategory) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::LumoPortMonitor(%s,%ld)", narrow(portName_).c_str(), static_cast<long>(deviceCategory));
  lastActivity_ = platform::unix_time();
  portLog_ = makePortLog(narrow(portName_));
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::LumoPortMonitor(...) finished.");
}

// Out of the port list by now, so no other thread reaches the port: no lock is
// held while its connection and log end (server calls, the writer's last lines).
// The worker has ended its parser, handler and connection before (see
// releaseJobObjects); what is left of them ends here.
LumoPortMonitor::~LumoPortMonitor() {
  parser_.reset();
  handler_.reset();
  device_.reset();
  if (printer_) platform::ClosePrinter(printer_);  // a port closed inside a job
  printer_ = nullptr;
  signature_[0] = signature_[1] = signature_[2] = 0;
  if (portLog_) portLog_->stop();
  if (worker_.joinable()) worker_.detach();  // only reached for an ended worker
}

void LumoPortMonitor::log(LogSite site, unsigned level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlogTo(portLog_.get(), site, level, format, args);
  va_end(args);
}

LumoPortMonitor* LumoPortMonitor::FindMonitor(std::u16string_view name) {
  std::lock_guard lock(listLock());
  for (LumoPortMonitor* port : portList()) {
    if (port->portName_ == name) {
      port->lastActivity_ = platform::unix_time();
      return port;
    }
  }
  return nullptr;
}

LumoPortMonitor* LumoPortMonitor::ConvertPortHandle(HANDLE handle) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::ConvertPortHandle(0x%08x)", handleValue(handle));
  if (!handle) {
    mlog(kModule, LOG_ERROR, "hPort is NULL!");
    return nullptr;
  }
  auto* port = static_cast<LumoPortMonitor*>(handle);
  {
    std::lock_guard lock(listLock());
    bool member = false;
    for (LumoPortMonitor* p : portList()) member = member || p == port;
    if (!member) {
      mlog(kModule, LOG_ERROR, "hPort is not an open port!");
      return nullptr;
    }
  }
  mlog(kModule, LOG_PEDANT, "Signature ok.");
  if (port->signature_[0] != kSignature1) {
    mlog(kModule, LOG_ERROR, "Signature not found!");
    return nullptr;
  }
  if (port->signature_[1] != kSignature2 || port->signature_[2] != kSignature3) {
    mlog(kModule, LOG_ERROR, "Illegal signature found!");
    return nullptr;
  }
  mlog(kModule, LOG_PEDANT, "returning port monitor: 0x%08x", handleValue(port));
  port->lastActivity_ = platform::unix_time();
  return port;
}

BOOL LumoPortMonitor::EnumPorts(HANDLE, LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded,
                                LPDWORD pcReturned) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::EnumPorts(%s,%d,0x%08x,%d,0x%08x,0x%08x)", narrow(pName).c_str(),
       static_cast<int>(Level), handleValue(pPorts), static_cast<int>(cbBuf), handleValue(pcbNeeded),
       handleValue(pcReturned));
  if (pName) {
    *pcReturned = 0;
    *pcbNeeded = 0;
    mlog(kModule, LOG_ERROR, "pName!=NULL");
    return FALSE;
  }
  if (Level != 1 && Level != 2) {
    platform::set_last_error(ERROR_INVALID_LEVEL);
    *pcReturned = 0;
    *pcbNeeded = 0;
    mlog(kModule, LOG_ERROR, "Invalid level!");
    return FALSE;
  }
  DWORD needed = getPortArraySize(Level);
  *pcbNeeded = needed;
  if (cbBuf == 0 || cbBuf < needed || !pPorts) {
    *pcReturned = 0;
    platform::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    mlog(kModule, LOG_DEBUG, "Insufficent buffer size: *pcbNeeded=%d, cbBuf=%d", static_cast<int>(needed), static_cast<int>(cbBuf));
    return FALSE;
  }
  if (needed > 0) {
    *pcReturned = fillPortArray(pPorts, Level, cbBuf);
  } else {
    *pcReturned = 0;
    mlog(kModule, LOG_DEBUG, "* NOT * filling buffer...");
  }
  mlog(kModule, LOG_DEBUG, "EnumPorts returning TRUE (*pcbNeeded=%d,pcReturned=%d).", static_cast<int>(*pcbNeeded),
       static_cast<int>(*pcReturned));
  return TRUE;
}

BOOL LumoPortMonitor::OpenPort(HANDLE, LPWSTR pName, PHANDLE phPort) {
  std::u16string name = pName ? std::u16string(pName) : std::u16string();
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::OpenPort(%s,...)", narrow(name).c_str());
  LumoPortMonitor* port = nullptr;
  {
    std::lock_guard lock(moduleLock());
    port = FindMonitor(name);
    if (port) {
      mlog(kModule, LOG_DEBUG, "Found existing port 0x%08X", handleValue(port));
    } else {
      mlog(kModule, LOG_DEBUG, "Create a new port...");
      port = new LumoPortMonitor(name, deviceCategoryOf(name));
      port->log(kModule, LOG_INFO, "A new port was created.");
      port->start();
      port->lastActivity_ = platform::unix_time();
      std::lock_guard list(listLock());
      portList().push_back(port);
    }
    *phPort = port;
    port->log(kModule, LOG_DEBUG, "OpenPort(%s,0x%08x)", narrow(name).c_str(), handleValue(port));
  }
  port->callOpenPort();
  mlog(kModule, LOG_DEBUG, "OpenPort() returning TRUE, HANDLE=0x%08x", handleValue(port));
  return TRUE;
}

BOOL LumoPortMonitor::StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::StartDocPort(0x%08x,%s,%u,%u,...)", handleValue(hPort),
       narrow(pPrinterName).c_str(), JobId, Level);
  if (LogThread* log = moduleLog()) log->setLevel(getGeneralSetting(setting::kDllLogLevel));
  LumoPortMonitor* port = ConvertPortHandle(hPort);
  if (!port) {
    mlog(kModule, LOG_ERROR, "LumoPortMonitor::StartDocPort() failed!");
    return FALSE;
  }
  // In a job only once its start succeeded: the spooler ends only a started job,
  // and the flag holds the idle clean-up off until that end.
  DWORD rc = port->callStartDocPort(pPrinterName, JobId, Level, pDocInfo);
  if (rc) port->inJob_ = true;
  return rc;
}

BOOL LumoPortMonitor::WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::WritePort(0x%08x,...,%u)", handleValue(hPort), cbBuf);
  LumoPortMonitor* port = ConvertPortHandle(hPort);
  if (!port) {
    mlog(kModule, LOG_DEBUG, "LumoPortMonitor::WritePort() failed!");
    if (pcbWritten) *pcbWritten = 0;
    return FALSE;
  }
  mlog(kModule, LOG_PEDANT, "pPortMon=0x%08x", handleValue(port));
  DWORD rc = port->callWritePort(pBuffer, cbBuf, pcbWritten);
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::WritePort() -> cbBuf=%d, *pcbWritten=%d, rc=%d", static_cast<int>(cbBuf),
       pcbWritten ? static_cast<int>(*pcbWritten) : 0, static_cast<int>(rc));
  return rc;
}

BOOL LumoPortMonitor::ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::ReadPort(0x%08x,...)", handleValue(hPort));
  if (pcbRead) *pcbRead = 0;
  LumoPortMonitor* port = ConvertPortHandle(hPort);
  if (!port) {
    mlog(kModule, LOG_ERROR, "LumoPortMonitor::ReadPort() failed!");
    return FALSE;
  }
  return port->callReadPort(pBuffer, cbBuffer, pcbRead);
}

BOOL LumoPortMonitor::EndDocPort(HANDLE hPort) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::EndDocPort(0x%08x)", handleValue(hPort));
  LumoPortMonitor* port = ConvertPortHandle(hPort);
  if (!port) {
    mlog(kModule, LOG_ERROR, "LumoPortMonitor::EndDocPort() failed!");
    return FALSE;
  }
  DWORD rc = port->callEndDocPort();
  port->inJob_ = false;
  return rc;
}

// The port leaves the list under the module lock, so no other caller finds it;
// the lock is not held while the worker runs its last operation and ends, which
// would stall a worker waiting for it in its idle clean-up.
BOOL LumoPortMonitor::ClosePort(HANDLE hPort) {
  LumoPortMonitor* port = nullptr;
  {
    std::lock_guard lock(moduleLock());
    mlog(kModule, LOG_DEBUG, "ClosePort(0x%08x)", handleValue(hPort));
    port = ConvertPortHandle(hPort);
    if (!port) return FALSE;
    std::lock_guard list(listLock());
    std::erase(portList(), port);
  }
  destroyPort(port);
  mlog(kModule, LOG_DEBUG, "ClosePort() finished...");
  return TRUE;
}

BOOL LumoPortMonitor::AddPortEx(HANDLE, LPWSTR, DWORD, LPBYTE, LPWSTR) {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::AddPortEx()");
  platform::set_last_error(ERROR_NOT_SUPPORTED);
  return FALSE;
}

void LumoPortMonitor::Shutdown(HANDLE) { mlog(kModule, LOG_DEBUG, "LumoPortMonitor::Shutdown()"); }

void LumoPortMonitor::DeleteAllMonitors() {
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::DeleteAllMonitors() ... starts");
  std::vector<LumoPortMonitor*> ports;
  {
    std::lock_guard lock(moduleLock());
    std::lock_guard list(listLock());
    ports.swap(portList());
  }
  for (LumoPortMonitor* port : ports) {
    mlog(kModule, LOG_DEBUG, "deleting monitor 0x%08X", handleValue(port));
    destroyPort(port);
  }
  mlog(kModule, LOG_DEBUG, "LumoPortMonitor::DeleteAllMonitors() ... ends");
}

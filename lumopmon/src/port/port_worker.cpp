// The port's worker thread and the call protocol through which the spooler's
// threads hand it one operation at a time.
#include <chrono>
#include <cstdlib>

#include "dialogs/auto_retry_wait.h"
#include "log/monitor_logs.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "port/lumo_port_monitor.h"
#include "settings/general_settings.h"

namespace {

constexpr const char* kModule = "port_worker";
constexpr DWORD kCallWaitMs = 5000;

}  // namespace

DWORD LumoPortMonitor::call(DWORD op, std::uintptr_t a1, std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4) {
  std::unique_lock lock(callMutex_, std::defer_lock);
  if (!lock.try_lock_for(std::chrono::milliseconds(kCallWaitMs))) {
    log(kModule, LOG_ERROR, "Couldn't aquire mutex for worker thread!");
    return FALSE;
  }
  if (!run_) return FALSE;  // no worker to answer
  op_ = op;
  args_[0] = a1;
  args_[1] = a2;
  args_[2] = a3;
  args_[3] = a4;
  callEvent_.set();
  if (resultEvent_.wait(INFINITE) != WAIT_OBJECT_0) {
    log(kModule, LOG_ERROR, "Wait for method result in worker thread aborted!");
    return FALSE;
  }
  return result_;
}

DWORD LumoPortMonitor::callOpenPort() { return call(kOpOpen); }
DWORD LumoPortMonitor::callClosePort() { return call(kOpClose); }
DWORD LumoPortMonitor::callStartDocPort(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
  return call(kOpStartDoc, reinterpret_cast<std::uintptr_t>(printerName), jobId, level,
              reinterpret_cast<std::uintptr_t>(docInfo));
}
DWORD LumoPortMonitor::callEndDocPort() { return call(kOpEndDoc); }
DWORD LumoPortMonitor::callWritePort(LPBYTE data, DWORD count, LPDWORD written) {
  return call(kOpWrite, reinterpret_cast<std::uintptr_t>(data), count, reinterpret_cast<std::uintptr_t>(written));
}
DWORD LumoPortMonitor::callReadPort(LPBYTE buffer, DWORD size, LPDWORD read) {
  return call(kOpRead, reinterpret_cast<std::uintptr_t>(buffer), size, reinterpret_cast<std::uintptr_t>(read));
}

void LumoPortMonitor::start() {
  if (worker_.joinable()) return;
  run_ = true;
  workerEnded_.reset();
  worker_ = std::thread([this] { workerThread(); });
}

bool LumoPortMonitor::stop() {
  if (!worker_.joinable()) return true;
  run_ = false;
  callEvent_.set();
  if (workerEnded_.wait(stopWaitMs_) != WAIT_OBJECT_0) {
    // No thread is ended by force: the worker is left, and so is its port. The
    // thread stays joinable, so a later stop can still collect it.
    log(kModule, LOG_ERROR, "Worker thread did not stop within %u ms - left running", stopWaitMs_);
    return false;
  }
  worker_.join();
  platform::debug_output("LumoPortMonitor::stop() finished...");
  return true;
}

void LumoPortMonitor::releaseJobObjects() {
  parser_.reset();
  handler_.reset();
  device_.reset();
}

BOOL LumoPortMonitor::_closePort() {
  releaseJobObjects();
  return TRUE;
}

DWORD LumoPortMonitor::dispatch(DWORD op) {
  switch (op) {
    case kOpOpen:
      log(kModule, LOG_DEBUG, "reset last print error");
      resetLastPrintError();
      return _openPort();
    case kOpClose:
      return _closePort();
    case kOpStartDoc:
      log(kModule, LOG_DEBUG, "reset last print error");
      resetLastPrintError();
      return _startDocPort(reinterpret_cast<LPWSTR>(args_[0]), static_cast<DWORD>(args_[1]),
                           static_cast<DWORD>(args_[2]), reinterpret_cast<LPBYTE>(args_[3]));
    case kOpEndDoc:
      return _endDocPort();
    case kOpWrite:
      return _writePort(reinterpret_cast<LPBYTE>(args_[0]), static_cast<DWORD>(args_[1]),
                        reinterpret_cast<LPDWORD>(args_[2]));
    case kOpRead:
      return _readPort(reinterpret_cast<LPBYTE>(args_[0]), static_cast<DWORD>(args_[1]),
                       reinterpret_cast<LPDWORD>(args_[2]));
    default:
      log(kModule, LOG_WARNING, "Unknown opcode found in worker thread: %d", static_cast<int>(op));
      return result_;
  }
}

// Runs on the worker, like every operation of the port, so ClosePort's last
// operation never overlaps it; no lock is held across the server calls, so a
// server that does not answer holds up this port only.
void LumoPortMonitor::idleCleanUp(unsigned cleanUpAfter) {
  if (inJob_ || !device_) return;
  long idle = std::labs(static_cast<long>(platform::unix_time() - lastActivity_.load()));
  if (idle < static_cast<long>(cleanUpAfter)) return;
  log(kModule, LOG_DEBUG, "Clean-up ... closing handler for '%s'", platform::utf16_to_cp1252(portName_).c_str());
  if (device_->isOpen()) device_->closeDevice();
  if (handler_) handler_->setDevice(nullptr, statisticsPrinter_, statisticsName_);  // keeps its cached printer
  device_.reset();
}

void LumoPortMonitor::workerThread() {
  AutoRetryStopFlag stopFlag(run_);  // a prompt's or a restart's pause ends when the port stops
  unsigned cleanUpAfter = getGeneralSetting(setting::kCleanUpAfterSeconds);
  DWORD waitMs = INFINITE;
  if (cleanUpAfter == 0) {
    log(kModule, LOG_DEBUG, "Worker thread starting ... no automatic clean-up");
  } else {
    log(kModule, LOG_DEBUG, "Worker thread starting ... clean-up after %d seconds", static_cast<int>(cleanUpAfter));
    waitMs = cleanUpAfter * 1000;
  }
  while (run_) {
    DWORD rc = callEvent_.wait(waitMs);
    if (rc == WAIT_TIMEOUT) {
      idleCleanUp(cleanUpAfter);
      ++idleChecks_;
      continue;
    }
    if (rc != WAIT_OBJECT_0) {
      log(kModule, LOG_ERROR, "Wait for method call event aborted!");
      continue;
    }
    if (!run_) break;
    log(kModule, LOG_PEDANT, "Worker op-code: %d", static_cast<int>(op_));
    result_ = dispatch(op_);
    log(kModule, LOG_PEDANT, "WorkerThread op-code dispatch ok.");
    resultEvent_.set();
    log(kModule, LOG_PEDANT, "WorkerThread return event signaled!");
  }
  // A port whose close operation could not run (its call mutex stayed taken)
  // still ends its connection here, on the thread that made it.
  releaseJobObjects();
  log(kModule, LOG_DEBUG, "Worker thread stopped...");
  workerEnded_.set();
}

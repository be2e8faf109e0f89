// service_test_program: a service for the tests, shaped like the product's
// services. It reports start pending, then running, and stops on request,
// writing "started" and "stopped" to its event file.
//
//   service_test_program            a well-behaved service
//   service_test_program -crash     dies (SIGKILL) once running, without a report
//   service_test_program -nohandler ServiceMain returns at once without reports
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/event_log.h"
#include "platform/service.h"

namespace {

bool g_crash = false;
bool g_no_handler = false;
bool g_stuck_stop = false;  // stays stop pending
SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status;
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_stop = false;

void report(DWORD state) {
  g_status.dwCurrentState = state;
  ++g_status.dwCheckPoint;
  platform::SetServiceStatus(g_handle, &g_status);
}

void log_event(const char* text) {
  EVENTLOG_HANDLE h = platform::RegisterEventSource(nullptr, "TestService");
  const char* strings[] = {text, "(test)"};
  platform::ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 7, nullptr, 2, 0, strings, nullptr);
  platform::DeregisterEventSource(h);
}

void handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    report(SERVICE_STOP_PENDING);
    std::lock_guard lock(g_mutex);
    g_stop = true;
    g_cv.notify_all();
  }
}

void service_main(DWORD, char** argv) {
  if (g_no_handler) return;
  g_handle = platform::RegisterServiceCtrlHandler(argv[0], handler);
  if (!g_handle) return;
  g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  g_status.dwWaitHint = 2001;
  report(SERVICE_START_PENDING);
  report(SERVICE_RUNNING);
  log_event("started");
  if (g_crash) ::kill(::getpid(), SIGKILL);
  std::unique_lock lock(g_mutex);
  g_cv.wait(lock, [] { return g_stop; });
  if (g_stuck_stop) {
    for (;;) g_cv.wait(lock);
  }
  lock.unlock();
  report(SERVICE_STOPPED);
  log_event("stopped");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-crash") == 0) g_crash = true;
    if (std::strcmp(argv[i], "-nohandler") == 0) g_no_handler = true;
    if (std::strcmp(argv[i], "-stuckstop") == 0) g_stuck_stop = true;
  }
  static const SERVICE_TABLE_ENTRY table[] = {{"TestService", service_main}, {nullptr, nullptr}};
  if (!platform::StartServiceCtrlDispatcher(table)) return 20;
  return 0;
}

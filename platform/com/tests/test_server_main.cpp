// com_test_server: a local server of CLSID_TestObject, built only for tests. It is
// shaped like the product's servers: run as a service when started by the service
// host, else as a local server that ends when its last object is gone.
//
//   com_test_server [-Embedding]   serve; end with the last object (exit code 0)
//   com_test_server -NoRegister    end with exit code 3 without serving
#include <atomic>
#include <cstring>
#include <string>

#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/event_log.h"
#include "platform/message_queue.h"
#include "platform/service.h"
#include "test_object.h"

namespace {

std::atomic<DWORD> g_loop_thread{0};
bool g_service = false;
SERVICE_STATUS_HANDLE g_status_handle = nullptr;
SERVICE_STATUS g_status;

class Module : public platform::ComModule {
 public:
  LONG Unlock() override {
    LONG n = --lock_count_;
    if (n == 0 && !g_service) platform::PostThreadMessage(g_loop_thread, WM_QUIT, 0, 0);
    return n;
  }
};
Module g_module;

void log_event(const char* text) {
  if (!g_service) return;
  EVENTLOG_HANDLE h = platform::RegisterEventSource(nullptr, "ComTestService");
  if (!h) return;
  const char* strings[] = {text};
  platform::ReportEvent(h, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  platform::DeregisterEventSource(h);
}

void set_state(DWORD state) {
  g_status.dwCurrentState = state;
  ++g_status.dwCheckPoint;
  if (g_status_handle) platform::SetServiceStatus(g_status_handle, &g_status);
}

int run() {
  g_loop_thread = platform::GetCurrentThreadId();
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  platform::ComPtr<IClassFactory> factory(new platform::ClassFactory<TestObject>(&g_module));
  DWORD cookie = 0;
  HRESULT hr = platform::CoRegisterClassObject(CLSID_TestObject, factory.get(), CLSCTX_LOCAL_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie);
  if (FAILED(hr)) return 4;
  if (g_service) {
    log_event("Service started");
    set_state(SERVICE_RUNNING);
  }
  MSG msg;
  while (platform::GetMessage(&msg)) {
  }
  platform::CoRevokeClassObject(cookie);
  platform::CoUninitialize();
  return 0;
}

void handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    set_state(SERVICE_STOP_PENDING);
    platform::PostThreadMessage(g_loop_thread, WM_QUIT, 0, 0);
  }
}

void service_main(DWORD, char**) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
  g_status.dwWaitHint = 10000;
  g_status_handle = platform::RegisterServiceCtrlHandler("ComTestService", handler);
  if (!g_status_handle) return;
  set_state(SERVICE_START_PENDING);
  run();
  set_state(SERVICE_STOPPED);
  log_event("Service stopped");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-NoRegister") == 0) return 3;
  }
  static const SERVICE_TABLE_ENTRY table[] = {{"ComTestService", service_main}, {nullptr, nullptr}};
  g_service = true;
  if (platform::StartServiceCtrlDispatcher(table)) return 0;
  g_service = false;
  return run();
}

// stubborn_service: a service for the tests that takes the stop control, reports
// stop pending and then never stops, until it is killed.
#include <unistd.h>

#include "platform/service.h"

namespace {

SERVICE_STATUS_HANDLE g_handle = nullptr;
SERVICE_STATUS g_status;

void Report(DWORD state) {
  g_status.dwCurrentState = state;
  ++g_status.dwCheckPoint;
  platform::SetServiceStatus(g_handle, &g_status);
}

void Handler(DWORD control) {
  if (control == SERVICE_CONTROL_STOP) Report(SERVICE_STOP_PENDING);
}

void ServiceMain(DWORD, char**) {
  g_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
  g_status.dwWaitHint = 10000;
  g_handle = platform::RegisterServiceCtrlHandler("Linkhost", Handler);
  if (!g_handle) return;
  Report(SERVICE_RUNNING);
  for (;;) pause();
}

}  // namespace

int main() {
  static const SERVICE_TABLE_ENTRY table[] = {{"Linkhost", ServiceMain}, {nullptr, nullptr}};
  return platform::StartServiceCtrlDispatcher(table) ? 0 : 1;
}

// servicectl: lists, starts, stops and queries services, and starts every automatic
// service as booting the machine would.
//
//   servicectl list
//   servicectl query <name>
//   servicectl start <name> [args...]
//   servicectl stop [-t <seconds>] <name>
//   servicectl boot
//
// stop asks the service to stop and waits until it has stopped, at most the
// given seconds (default 30; 0 does not wait), as the usual "net stop" does. It
// prints the state reached; exit code 0 when the service has stopped, 3 when it
// is still stopping at the end of the wait.
//
// Exit code 0 on success, 2 on failure (the Win32 error number is printed to
// standard error), 1 for a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/service.h"

namespace {

const char* state_name(DWORD s) {
  switch (s) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return "UNKNOWN";
  }
}

void print_status(const std::string& name, const SERVICE_STATUS& st) {
  std::printf("%s: %s (%u) exit=%u checkpoint=%u wait_hint=%u pid=%d\n", name.c_str(), state_name(st.dwCurrentState),
              st.dwCurrentState, st.dwWin32ExitCode, st.dwCheckPoint, st.dwWaitHint,
              platform::service_process_id(name));
}

int fail(const std::string& what, DWORD rc) {
  std::fprintf(stderr, "servicectl: %s failed: error %u\n", what.c_str(), rc);
  return 2;
}

int usage() {
  std::fprintf(stderr,
               "usage: servicectl list | query <name> | start <name> [args...] | stop [-t <seconds>] <name> | boot\n");
  return 1;
}

constexpr int kStillStopping = 3;

// Waits up to `seconds` for the service to reach the stopped state; its last
// status in `st`.
bool wait_stopped(const std::string& name, long seconds, SERVICE_STATUS* st) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (platform::query_service_status(name, st) == ERROR_SUCCESS && st->dwCurrentState == SERVICE_STOPPED) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int stop(const std::string& name, long seconds) {
  SERVICE_STATUS st;
  DWORD rc = platform::control_service(name, SERVICE_CONTROL_STOP, &st);
  if (rc != ERROR_SUCCESS) return fail("stop " + name, rc);
  const bool stopped = wait_stopped(name, seconds, &st);
  print_status(name, st);
  if (stopped) return 0;
  std::fprintf(stderr, "servicectl: %s is still stopping after %ld s\n", name.c_str(), seconds);
  return kStillStopping;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "list" && argc == 2) {
    for (const std::string& name : platform::list_services()) {
      auto c = platform::query_service_config(name);
      SERVICE_STATUS st;
      platform::query_service_status(name, &st);
      std::printf("%-20s %-16s start=%u  %s\n", name.c_str(), state_name(st.dwCurrentState), c ? c->start_type : 0,
                  c ? c->display_name.c_str() : "");
    }
    return 0;
  }
  if (cmd == "boot" && argc == 2) {
    DWORD rc = platform::start_automatic_services();
    return rc == ERROR_SUCCESS ? 0 : fail("boot", rc);
  }
  if (argc < 3) return usage();
  std::string name = argv[2];
  if (cmd == "query" && argc == 3) {
    SERVICE_STATUS st;
    DWORD rc = platform::query_service_status(name, &st);
    if (rc != ERROR_SUCCESS) return fail("query " + name, rc);
    print_status(name, st);
    return 0;
  }
  if (cmd == "start") {
    std::vector<std::string> args(argv + 3, argv + argc);
    DWORD rc = platform::start_service(name, args);
    if (rc != ERROR_SUCCESS) return fail("start " + name, rc);
    SERVICE_STATUS st;
    platform::query_service_status(name, &st);
    print_status(name, st);
    return 0;
  }
  if (cmd == "stop" && argc == 3) return stop(name, 30);
  if (cmd == "stop" && argc == 5 && name == "-t") {
    char* end = nullptr;
    const long seconds = std::strtol(argv[3], &end, 10);
    if (*end != '\0' || end == argv[3] || seconds < 0 || seconds > 3600) return usage();
    return stop(argv[4], seconds);
  }
  return usage();
}

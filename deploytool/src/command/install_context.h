// The installer's state for one run: the verbose flag and the result code that the
// workers set, and the few things a test replaces (the wait between retries, the
// clocks of the printer identity value, the enumeration mutex's time-out).
#pragma once
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>

#include "platform/wintypes.h"

namespace deploytool {

// The result codes of a run, also the exit codes.
enum ResultCode : int {
  kResultOk = 0,
  kResultUsage = 1,
  kResultFailed = 2,
};

struct InstallContext {
  // Set by "-v": workers then show their error boxes.
  bool verbose = false;
  // 0 while everything went well; a failing worker sets kResultFailed.
  int result = kResultOk;

  // The waits between retries (500 ms each).
  std::function<void(DWORD ms)> sleep = [](DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // Seconds since 1970 and milliseconds since the process started, for new
  // printer identity values.
  std::function<std::int64_t()> now_seconds = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  std::function<std::uint32_t()> ms_since_start = [] {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  // How long the printer enumeration waits for its mutex.
  DWORD enumeration_wait_ms = 30000;

  void fail() { result = kResultFailed; }
};

}  // namespace deploytool

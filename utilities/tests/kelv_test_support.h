// Shared helpers of the utility library's tests: the logger set to a known state
// with the debugger channel captured, line splitting, and waiting with a deadline.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelv/log/debuglogger.h"
#include "platform/debug_output.h"

namespace kelvtest {

// The logger as the program creates it (debugger channel only, every level), with
// the debugger channel captured for the lifetime of the object.
class CapturedLog {
 public:
  CapturedLog() {
    auto* log = nsKelvUtilities::CDebugLogger::GetInstance();
    log->SetType(nsKelvUtilities::CDebugLogger::kTypeDebugger);
    log->SetLogLevelValue(0);
    log->SetLogLevel4ListenerValue(0);
    log->SetVaListBufferSize(0x8000);
  }
  ~CapturedLog() { nsKelvUtilities::CDebugLogger::DestroySingleton(); }
  std::string text() const { return capture_.text(); }
  // The captured text cut at line feeds (the line feed dropped, a CR kept).
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string all = capture_.text();
    size_t start = 0;
    for (size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(all.substr(start, nl - start));
    if (start < all.size()) out.push_back(all.substr(start));
    return out;
  }
  // The lines that contain `part`.
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> out;
    for (auto& l : lines())
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  platform::ScopedDebugCapture capture_;
};

inline bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace kelvtest

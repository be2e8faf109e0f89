// Shared helpers of the direct serial back end's tests: the logger with the
// debugger channel captured, byte texts, and a fresh machine root with the
// simulated set-up target on COM3.
#pragma once
#include <string>
#include <vector>

#include "kelv/log/debuglogger.h"
#include "platform/debug_output.h"
#include "platform/test_root.h"
#include "setup_model.h"
#include "setup_target.h"
#include "testkit/wait.h"

namespace pelktest {

// The logger as the program creates it, every level, with the debugger channel
// captured while the object lives.
class CapturedLog {
 public:
  CapturedLog() {
    auto* log = nsKelvUtilities::CDebugLogger::GetInstance();
    log->SetType(nsKelvUtilities::CDebugLogger::kTypeDebugger);
    log->SetLogLevelValue(0);
  }
  ~CapturedLog() { nsKelvUtilities::CDebugLogger::DestroySingleton(); }
  std::string text() const { return capture_.text(); }
  bool Has(const std::string& part) const { return text().find(part) != std::string::npos; }

 private:
  platform::ScopedDebugCapture capture_;
};

// Bytes written as text: "\x01" "AB" ...
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

inline std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(char(c));
  return out;
}

// A frame as the line carries it: SOH data ETX LRC.
inline std::string Frame(const std::string& data) {
  unsigned char lrc = 0x03;
  for (unsigned char c : data) lrc ^= c;
  return "\x01" + data + "\x03" + std::string(1, char(lrc));
}

// A machine root with the simulated set-up target on COM3.
class TargetFixture {
 public:
  TargetFixture() : target(model) { started = target.Start(3); }
  ~TargetFixture() { target.Stop(); }

  platform::TestRoot root;
  CapturedLog log;
  sim::SetupModel model;
  sim::SetupTarget target;
  bool started = false;
};

}  // namespace pelktest


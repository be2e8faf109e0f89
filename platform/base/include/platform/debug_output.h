// The debugger-output sink. Text written for a debugger goes to the file named by
// the environment variable ORVANTA_DEBUG_OUTPUT (appended, one call a write) and is
// discarded when the variable is unset. Tests capture it with ScopedDebugCapture.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

void debug_output(std::string_view text);

using DebugSink = std::function<void(std::string_view)>;
// Installs a sink in place of the file; an empty function restores the file.
void set_debug_sink(DebugSink sink);

class ScopedDebugCapture {
 public:
  ScopedDebugCapture();
  ~ScopedDebugCapture();
  ScopedDebugCapture(const ScopedDebugCapture&) = delete;
  ScopedDebugCapture& operator=(const ScopedDebugCapture&) = delete;
  std::string text() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform

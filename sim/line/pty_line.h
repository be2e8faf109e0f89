// A simulated device's serial line: a pseudo-terminal mapped as COM<n> under the
// machine root, and the one thread that serves it. The device's serve function
// runs on that thread and reads and writes pty(); it polls stopping() between
// short reads, so Stop() (cancel, then join) ends it at once.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/pty.h"

namespace sim {

class PtyLine {
 public:
  PtyLine() = default;
  ~PtyLine() { Stop(); }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // Makes the pair, maps it as COM<comNumber> and runs `serve` on the line
  // thread. False with a reason when the pair cannot be made or mapped.
  bool Start(unsigned comNumber, std::function<void()> serve, std::string* error);
  // Stops and joins the line thread and closes the pair; again is harmless.
  void Stop();

  bool stopping() const { return stop_; }
  // The device's end; valid from Start until Stop.
  platform::PseudoTerminal& pty() { return *pty_; }

 private:
  std::unique_ptr<platform::PseudoTerminal> pty_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace sim

// The process's worker threads for calls that arrive from other processes. Threads
// are made on demand (no call waits for another one to finish), up to 256, and end
// after 20 s without work. The pool lives as long as the process.
#pragma once
#include <functional>

namespace platform::com {

class WorkerPool {
 public:
  static WorkerPool& instance();
  void post(std::function<void()> job);
  // Threads now in the pool (diagnostics).
  int threads() const;

 private:
  WorkerPool() = default;
  void worker();
};

}  // namespace platform::com

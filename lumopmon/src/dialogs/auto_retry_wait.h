// The auto-retry pause: what a retry prompt's timer waits before it presses
// Retry, and what a job given up because the printer did not answer waits before
// it is restarted. It runs on the platform clock (a test's manual clock moves by
// the time waited) and on a port's worker it ends early once the worker is asked
// to stop, so a port closed during the pause is not held up by it.
#pragma once
#include <atomic>

// Waits `ms` milliseconds; false when the wait ended early because this thread's
// port worker was asked to stop.
bool waitAutoRetry(unsigned ms);

// While alive, auto-retry waits on this thread end once `running` turns false.
// The port's worker holds one with its run flag.
class AutoRetryStopFlag {
 public:
  explicit AutoRetryStopFlag(const std::atomic<bool>& running);
  ~AutoRetryStopFlag();
  AutoRetryStopFlag(const AutoRetryStopFlag&) = delete;
  AutoRetryStopFlag& operator=(const AutoRetryStopFlag&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// False once this thread's port worker was asked to stop.
bool autoRetryRunning();

// The device handles a communication server's class hands out: one counter for
// the whole process, running 0, 1, ..., 10000 and then from 0 again. A handle
// still open (given out by any object of the process and not yet closed) is
// skipped, so a wrapped counter never gives one handle to two devices.
//
// Threads: every operation takes the counter's own lock; any thread may call.
#pragma once
#include <mutex>
#include <set>

#include "platform/wintypes.h"

class CDeviceHandles {
 public:
  static constexpr LONG kMaxHandle = 10000;

  // The next free handle, now marked open; -1 when all 10001 are open.
  LONG Issue();
  // The handle is free again.
  void Release(LONG handle);
  // Where the counter stands (the next value it tries); for tests.
  void SetNext(LONG next);

 private:
  std::mutex lock_;
  LONG next_ = 0;
  std::set<LONG> open_;
};

// The process's counter.
CDeviceHandles& DeviceHandles();

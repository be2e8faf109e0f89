// The waits of the device worker (30 s after a reboot request, 5 s between reopen
// attempts) go through this clock, so tests run them at once and a stop request
// cuts them short.
#pragma once
#include <cstdint>

#include "platform/sync.h"

namespace nsSerimate {

class IWorkerClock {
 public:
  virtual ~IWorkerClock() = default;
  // Waits `ms` milliseconds; answers true when `stop` was set first.
  virtual bool Wait(std::uint32_t ms, platform::Event& stop) = 0;
};

class CSystemWorkerClock : public IWorkerClock {
 public:
  bool Wait(std::uint32_t ms, platform::Event& stop) override { return stop.wait(ms) == WAIT_OBJECT_0; }
};

}  // namespace nsSerimate

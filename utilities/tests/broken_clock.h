// A clock whose time cannot be read: every log line fails where it takes its
// time, so the tests reach the loggers' failure reports.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/clock.h"

namespace kelvtest {

class BrokenClock : public platform::Clock {
 public:
  std::int64_t now_utc_ms() override { throw std::runtime_error("no time"); }
  std::uint64_t tick_ms() override { return 0; }
  void sleep_ms(std::uint32_t) override {}
};

}  // namespace kelvtest

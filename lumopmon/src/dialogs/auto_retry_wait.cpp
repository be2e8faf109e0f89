#include "dialogs/auto_retry_wait.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"

namespace {

// The run flag of the port worker running on this thread (none elsewhere).
thread_local const std::atomic<bool>* t_running = nullptr;

// The pause is slept in slices so that a stop is seen soon.
constexpr std::uint64_t kSliceMs = 100;

}  // namespace

AutoRetryStopFlag::AutoRetryStopFlag(const std::atomic<bool>& running) : previous_(t_running) { t_running = &running; }

AutoRetryStopFlag::~AutoRetryStopFlag() { t_running = previous_; }

bool autoRetryRunning() { return !t_running || t_running->load(); }

bool waitAutoRetry(unsigned ms) {
  const std::uint64_t end = platform::tick_ms() + ms;
  for (;;) {
    if (!autoRetryRunning()) return false;
    const std::uint64_t now = platform::tick_ms();
    if (now >= end) return true;
    platform::sleep_ms(static_cast<std::uint32_t>(std::min(end - now, kSliceMs)));
  }
}

/*
 * Keeps a request waiting by reading the script again every 10 milliseconds until its hold mark is
 * gone. The deadline uses the steady clock, so setting the system time does not move it.
 */
#include "simulated_hold.h"

#include <thread>

#include "outside_server/simulated_device.h"

namespace outside_server {

namespace {

constexpr auto kLookPeriod = std::chrono::milliseconds(10);

bool Held(const std::u16string& request) {
  for (const auto& r : ReadSimulatedDevice().requests)
    if (r.header == request && r.hold) return true;
  return false;
}

}  // namespace

void WaitWhileHeld(const std::u16string& request) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestHold;
  while (Held(request) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kLookPeriod);
}

}  // namespace outside_server

// A request the script marks "hold" is held by the server: the exchange waits
// while the script still marks it, so a test can keep a client in the middle of
// a request for as long as it needs and let go by rewriting the script. The wait
// is bounded, so a test that forgets to let go cannot keep the server for ever.
#pragma once
#include <chrono>
#include <string>

namespace outside_server {

inline constexpr std::chrono::seconds kLongestHold{30};

// Returns once the script no longer holds `request`, or after kLongestHold.
void WaitWhileHeld(const std::u16string& request);

}  // namespace outside_server

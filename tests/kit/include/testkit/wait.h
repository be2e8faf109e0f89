// Waiting in tests for a state that another thread or process brings about: the
// condition is polled until it holds or the deadline passes. A test asserts on the
// answer; it never sleeps for a fixed time and hopes the state has come.
#pragma once
#include <chrono>
#include <functional>

namespace testkit {

// True as soon as `done` answers true; false when `ms` milliseconds passed first
// (the condition is asked once more at the deadline).
bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

}  // namespace testkit

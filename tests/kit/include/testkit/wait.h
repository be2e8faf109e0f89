// Waiting in tests for a state that another thread or process brings about: the
// condition is polled until it holds or the deadline passes. A test asserts on the
// answer; it never sleeps for a fixed time and hopes the state has come.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>

namespace testkit {

// True as soon as `done` answers true; false when `ms` milliseconds passed first
// (the condition is asked once more at the deadline).
bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

// The calling thread's id, for ThreadIsBlocked from another thread.
pid_t CurrentThreadId();
// Thread `tid` of this process sleeps in the kernel: it blocks in a wait (on a
// lock, an event, a socket). A test that must show what happens to a waiting
// thread waits for this state instead of sleeping and hoping it has come.
bool ThreadIsBlocked(pid_t tid);

}  // namespace testkit

/*
 * Checks the life of a Thread: it is started with a function, asked to stop through its stop
 * event, joined and then asked for its exit code. An exception in the function and a second start
 * are covered too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/thread.h"

using namespace platform;
using namespace std::chrono_literals;

TEST(Thread, StopRequestEndsAThreadWaitingOnAnEvent) {
  Event never;
  Thread t;
  ASSERT_TRUE(t.start("waiter", [&](Thread& self) -> DWORD {
    DWORD r = wait_any({&never, &self.stop_event()}, INFINITE);
    // The stop event has index 1, so 7 shows that the stop request, and nothing else, ended the
    // wait.
    return r == WAIT_OBJECT_0 + 1 ? 7 : 1;
  }));
  EXPECT_TRUE(t.running());
  EXPECT_EQ(t.exit_code(), STILL_ACTIVE);
  // A join that times out leaves the thread running, and it can be joined again after the stop
  // request.
  EXPECT_FALSE(t.join(20));
  t.request_stop();
  EXPECT_TRUE(t.join(5000));
  EXPECT_EQ(t.exit_code(), 7u);
  EXPECT_FALSE(t.running());
}

TEST(Thread, IdNameAndWaitingOnTheThreadItself) {
  Thread t;
  std::atomic<std::uint64_t> inner{0};
  ASSERT_TRUE(t.start("a-rather-long-thread-name", [&](Thread&) -> DWORD {
    inner = current_thread_id();
    return 0;
  }));
  EXPECT_EQ(t.wait(5000), WAIT_OBJECT_0);
  EXPECT_TRUE(t.join(0));
  EXPECT_EQ(t.id(), inner.load());
  EXPECT_NE(t.id(), current_thread_id());
  EXPECT_EQ(t.exit_code(), 0u);
  EXPECT_EQ(t.name(), "a-rather-long-thread-name");
}

TEST(Thread, ExceptionEndsThreadWithFailureCode) {
  Thread t;
  ASSERT_TRUE(t.start("thrower", [](Thread&) -> DWORD { throw std::runtime_error("boom"); }));
  EXPECT_TRUE(t.join(5000));
  EXPECT_EQ(t.exit_code(), ERROR_GEN_FAILURE);
}

TEST(Thread, SecondStartWhileRunningIsRefused) {
  Thread t;
  ASSERT_TRUE(t.start("one", [](Thread& self) -> DWORD {
    // Keeps the first function from returning before a stop request, so the second start surely
    // meets a running thread.
    self.stop_event().wait(INFINITE);
    return 0;
  }));
  EXPECT_FALSE(t.start("two", [](Thread&) -> DWORD { return 0; }));
  EXPECT_TRUE(t.set_priority(0));
  // The destructor asks it to stop and joins.
}

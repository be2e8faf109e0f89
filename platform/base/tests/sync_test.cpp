/*
 * Tests of events, semaphores, critical sections, interlocked operations and waits on one or
 * several objects. Tests that need sleeping threads first make sure the threads are blocked and
 * only then signal, so they exercise the wake-up and not an object already set on entry. One
 * stress test runs many producers and consumers at once to show that units are neither lost nor
 * taken twice.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sync.h"
#include "testkit/wait.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {
// Starts `n` threads that each wait once on `w` (up to `ms`) and count successes;
// returns once every one of them is seen blocked in its wait.
struct Waiters {
  std::vector<std::thread> threads;
  std::atomic<int> woken{0};
  // Sized once in the constructor and not resized, since each thread holds a reference to its own
  // element.
  std::vector<std::atomic<pid_t>> ids;
  Waiters(Waitable& w, int n, DWORD ms) : ids(static_cast<std::size_t>(n)) {
    for (auto& id : ids) {
      // ms is copied because the constructor returns while the threads are still waiting; w and id
      // refer to objects that outlive it.
      threads.emplace_back([&, ms] {
        id = testkit::CurrentThreadId();
        if (w.wait(ms) == WAIT_OBJECT_0) ++woken;
      });
    }
    // An id of 0 means the thread has not stored its own yet, so that is checked before asking
    // whether it is blocked.
    for (const auto& id : ids)
      EXPECT_TRUE(testkit::WaitUntil([&] { return id != 0 && testkit::ThreadIsBlocked(id); }));
  }
  // Call this before the object is destroyed: destroying a std::thread that is still joinable ends
  // the program.
  void join() {
    for (auto& t : threads) t.join();
  }
};
}  // namespace

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters) {
  Event e(false, false);
  // One waiter takes the signal and the other has to run out its 1500 ms, so the test lasts about
  // that long.
  Waiters w(e, 2, 1500);
  e.set();
  w.join();
  EXPECT_EQ(w.woken, 1);
  EXPECT_FALSE(e.is_set());
}

TEST(Event, ManualResetWakesBothWaitersAndStaysSet) {
  Event e(true, false);
  Waiters w(e, 2, 5000);
  e.set();
  w.join();
  EXPECT_EQ(w.woken, 2);
  EXPECT_TRUE(e.is_set());
  EXPECT_EQ(e.wait(0), WAIT_OBJECT_0);
  e.reset();
  EXPECT_EQ(e.wait(0), WAIT_TIMEOUT);
}

TEST(Event, InitialStateAndTimedWait) {
  Event on(false, true);
  EXPECT_EQ(on.wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(on.wait(0), WAIT_TIMEOUT);  // consumed
  Event off(true, false);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(off.wait(60), WAIT_TIMEOUT);
  // The bound lies 5 ms under the requested wait, so a small difference between timers does not
  // fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
}

TEST(WaitAny, AnswersLowestSignalledIndexAndConsumesOnlyThat) {
  Event a(false, false), b(false, true), c(false, true);
  // b and c are set and a is not, so index 1 wins and only b is reset. The next call finds c at
  // index 2, and the third finds nothing and times out.
  EXPECT_EQ(wait_any({&a, &b, &c}, 0), WAIT_OBJECT_0 + 1);
  EXPECT_FALSE(b.is_set());
  EXPECT_TRUE(c.is_set());
  EXPECT_EQ(wait_any({&a, &b, &c}, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(wait_any({&a, &b, &c}, 10), WAIT_TIMEOUT);
}

TEST(WaitAny, WakesWhenALaterObjectIsSignalled) {
  Event a, b;
  const pid_t waiter = testkit::CurrentThreadId();
  std::thread t([&] {
    // Holds the signal back until the main thread sleeps in wait_any, so b is not already set when
    // that wait begins.
    EXPECT_TRUE(testkit::WaitUntil([&] { return testkit::ThreadIsBlocked(waiter); }));
    b.set();
  });
  EXPECT_EQ(wait_any({&a, &b}, 5000), WAIT_OBJECT_0 + 1);
  t.join();
}

TEST(WaitAny, BadInputFails) {
  EXPECT_EQ(wait_any(std::span<Waitable* const>(), 0), WAIT_FAILED);
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
  Event a;
  EXPECT_EQ(wait_any({&a, nullptr}, 0), WAIT_FAILED);
}

TEST(WaitAll, NeedsEveryObject) {
  Event a(true, true), b(false, false);
  // The wait that times out must not use up anything. The second one succeeds and resets b, the
  // auto-reset event, while a is manual-reset.
  EXPECT_EQ(wait_all(std::vector<Waitable*>{&a, &b}, 10), WAIT_TIMEOUT);
  b.set();
  EXPECT_EQ(wait_all(std::vector<Waitable*>{&a, &b}, 10), WAIT_OBJECT_0);
  EXPECT_FALSE(b.is_set());
}

TEST(WaitAll, AnObjectNamedTwiceDoesNotHangTheWait) {
  Event a(true, true);
  EXPECT_EQ(wait_all(std::vector<Waitable*>{&a, &a}, 10), WAIT_OBJECT_0);
}

// Many threads hand units to each other through two semaphores and an event,
// waiting on several objects at once: every unit released is taken exactly once
// and no wake-up is lost (a lost one leaves a consumer waiting past the deadline).
TEST(WaitAny, NoWakeUpIsLostBetweenManySignallersAndWaiters) {
  // The maximum, 1,048,576, is far above the 20,000 units released in all, so no release is
  // refused for being past it.
  Semaphore first(0, 1 << 20), second(0, 1 << 20);
  Event stop(true, false);
  constexpr int kProducers = 4, kConsumers = 4, kUnits = 5000;
  std::atomic<int> taken{0}, timeouts{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      for (;;) {
        // stop comes last because the lowest signalled index answers: a consumer still takes
        // waiting units before it sees stop.
        DWORD r = wait_any({&first, &second, &stop}, 10000);
        if (r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1) {
          ++taken;
        } else {
          if (r == WAIT_TIMEOUT) ++timeouts;
          return;
        }
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      // Odd producers feed first and even ones second, 10,000 units each.
      for (int i = 0; i < kUnits; ++i) (p % 2 ? first : second).release(1);
    });
  }
  // The result is not checked here. After 30 seconds at the latest stop is set, the consumers end,
  // and the counts below show any loss.
  testkit::WaitUntil([&] { return taken == kProducers * kUnits; }, 30000);
  stop.set();
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken, kProducers * kUnits);
  EXPECT_EQ(timeouts, 0);
  EXPECT_EQ(first.count() + second.count(), 0);
}

TEST(Semaphore, CountsReleasesAndRefusesPastMaximum) {
  Semaphore s(1, 3);
  ASSERT_TRUE(s.valid());
  LONG previous = -1;
  EXPECT_TRUE(s.release(2, &previous));
  EXPECT_EQ(previous, 1);
  // The count is already 3 of 3, so one more is refused and the count stays as it was.
  EXPECT_FALSE(s.release(1, &previous));
  EXPECT_EQ(last_error(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(s.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(s.wait(10), WAIT_TIMEOUT);
  EXPECT_FALSE(Semaphore(4, 3).valid());
}

TEST(Semaphore, ReleaseWakesOneWaiterPerUnit) {
  Semaphore s(0, 10);
  // Two units wake two of the three waiters; the third times out after 1500 ms.
  Waiters w(s, 3, 1500);
  s.release(2);
  w.join();
  EXPECT_EQ(w.woken, 2);
  EXPECT_EQ(s.count(), 0);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CriticalSection cs;
  cs.enter();
  cs.enter();
  bool other_got_it = true;
  // Tried from another thread, because the owner could enter again. The section was entered twice,
  // so it takes two leaves to free it.
  std::thread t([&] { other_got_it = cs.try_enter(); });
  t.join();
  EXPECT_FALSE(other_got_it);
  cs.leave();
  cs.leave();
  std::thread t2([&] {
    other_got_it = cs.try_enter();
    if (other_got_it) cs.leave();
  });
  t2.join();
  EXPECT_TRUE(other_got_it);
}

TEST(Interlocked, AnswersNewValueAndCompareExchangeAnswersOld) {
  std::atomic<LONG> v{5};
  EXPECT_EQ(interlocked_increment(v), 6);
  EXPECT_EQ(interlocked_decrement(v), 5);
  // The new value comes before the expected one. v holds 5 and not 4, so nothing is stored, and
  // the answer 5 differs from the expected 4, which tells the caller so.
  EXPECT_EQ(interlocked_compare_exchange(v, 9, 4), 5);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(interlocked_compare_exchange(v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(interlocked_exchange(v, 1), 9);
}

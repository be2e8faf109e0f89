// Synchronisation wrappers: event kinds and answers, semaphore units, local time.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "tavo_sync.h"

namespace {

// Checks the event, semaphore and clock wrappers through what they return. An event wait answers 0
// when signalled and 1 when time runs out. Release reports the semaphore's count from before the
// call, which the tests use to see how many units were free.
TEST(TavoEvent, AutoResetAndManualResetAnswers) {
  CTavoEvent autoEvent(false);
  EXPECT_EQ(autoEvent.Wait(0), 1);
  EXPECT_TRUE(autoEvent.Post());
  EXPECT_EQ(autoEvent.Wait(0), 0);
  EXPECT_EQ(autoEvent.Wait(0), 1);  // consumed by the first wait

  CTavoEvent manual(true, true);
  EXPECT_EQ(manual.Wait(0), 0);
  EXPECT_EQ(manual.Wait(0), 0);
  EXPECT_TRUE(manual.Reset());
  EXPECT_EQ(manual.Wait(0), 1);
}

TEST(TavoEvent, PostWakesAWaiter) {
  CTavoEvent e(false);
  int rc = -2;
  std::thread t([&] { rc = e.Wait(INFINITE); });
  // It does not matter whether the post or the wait comes first, since the event stays set until a
  // wait consumes it.
  e.Post();
  t.join();
  EXPECT_EQ(rc, 0);
}

TEST(TavoSemaphore, ZeroUnitsAnswerAtOnce) {
  CTavoSemaphore s(0, 5);
  EXPECT_EQ(s.Wait(0, INFINITE), WAIT_OBJECT_0);
}

TEST(TavoSemaphore, TimedOutWaitGivesBackTheUnitsItTook) {
  CTavoSemaphore s(2, 127);
  EXPECT_EQ(s.Wait(3, 20), WAIT_TIMEOUT);
  LONG previous = -1;
  ASSERT_TRUE(s.Release(1, &previous));
  EXPECT_EQ(previous, 2);  // both units came back
  // Two returned units plus one released make three, and this takes them all.
  EXPECT_EQ(s.Wait(3, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(s.Release(0 + 1, &previous));
  EXPECT_EQ(previous, 0);
}

TEST(TavoSemaphore, ReleasePastMaximumFailsAndChangesNothing) {
  CTavoSemaphore s(1, 2);
  // 1 + 2 would exceed the maximum of 2.
  EXPECT_FALSE(s.Release(2));
  LONG previous = -1;
  EXPECT_TRUE(s.Release(1, &previous));
  EXPECT_EQ(previous, 1);
}

TEST(TavoTime, ReadsTheLocalClock) {
  testkit::TestClock clock(testkit::Time(2024, 3, 5, 14, 7, 9, 42));
  CTavoTime now;
  now.GetLocalTime();
  EXPECT_EQ(now.year, 2024);
  EXPECT_EQ(now.month, 3);
  EXPECT_EQ(now.day, 5);
  EXPECT_EQ(now.hour, 14);
  EXPECT_EQ(now.minute, 7);
  EXPECT_EQ(now.second, 9);
  EXPECT_EQ(now.millisecond, 42);
}

}  // namespace

/*
 * Tests of the clock functions and of the conversions between calendar fields, Unix milliseconds
 * and file times. A ScopedClock puts a ManualClock behind the free functions, so ticks, sleeps and
 * dates are checked without real waiting. The last test installs no clock and sleeps for real.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"

using namespace platform;

TEST(Clock, ManualClockMovesOnlyWhenToldAndSleepsAdvanceIt) {
  ManualClock c(0, 500);
  ScopedClock guard(c);
  EXPECT_EQ(tick_ms(), 500u);
  sleep_ms(250);
  sleep_ms(250);
  EXPECT_EQ(tick_ms(), 1000u);
  EXPECT_EQ(c.slept_ms(), 500u);
  // UTC started at 0, apart from the tick's 500. The two sleeps added 500 and this step adds 1500,
  // so the date calls see 2000 ms, two seconds into 1970.
  c.advance_ms(1500);
  EXPECT_EQ(active_clock().now_utc_ms(), 2000);
  SystemTime t = utc_time();
  EXPECT_EQ(t.year, 1970);
  EXPECT_EQ(t.second, 2);
  EXPECT_EQ(t.millisecond, 0);
  EXPECT_EQ(t.day_of_week, 4);  // a Thursday
}

TEST(Clock, CalendarConversionsRoundTrip) {
  SystemTime t{2026, 12, 0, 31, 23, 59, 58, 999};
  std::int64_t ms = ms_from_utc(t);
  SystemTime back = utc_from_ms(ms);
  EXPECT_EQ(back.year, 2026);
  EXPECT_EQ(back.month, 12);
  EXPECT_EQ(back.day, 31);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.millisecond, 999);
  // One millisecond before the epoch is 23:59:59.999 on 31 December 1969, so the conversion must
  // round down and not towards zero.
  EXPECT_EQ(utc_from_ms(-1).year, 1969);
  EXPECT_EQ(utc_from_ms(-1).millisecond, 999);
  EXPECT_EQ(unix_ms_from_filetime(filetime_from_unix_ms(ms)), ms);
  EXPECT_EQ(filetime_from_unix_ms(0), 116444736000000000ULL);
}

TEST(Clock, LocalTimeOfManualClockFollowsSetLocal) {
  ManualClock c;
  ScopedClock guard(c);
  c.set_local(SystemTime{2025, 3, 0, 9, 10, 11, 12, 13});
  SystemTime t = local_time();
  EXPECT_EQ(t.year, 2025);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 9);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 11);
  EXPECT_EQ(t.millisecond, 13);
}

TEST(Clock, SystemClockTickIsMonotonic) {
  std::uint64_t a = tick_ms();
  sleep_ms(5);
  EXPECT_GE(tick_ms(), a + 5);
}

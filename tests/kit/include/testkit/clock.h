// Manual clocks for tests: time-outs, pauses and dates without real waiting.
//
// A TestClock is a platform::ManualClock that is the process's clock from its
// construction to its destruction: code that sleeps on it returns at once (the
// time slept can be read off with slept_ms()), and code that reads the date sees
// the time the test set. One clock at a time.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace testkit {

// A calendar time from its fields (the day of the week is left 0).
platform::SystemTime Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0);

class TestClock : public platform::ManualClock {
 public:
  // At the manual clock's default start.
  TestClock() { platform::set_clock(this); }
  // At a local time.
  explicit TestClock(const platform::SystemTime& local) : TestClock() { set_local(local); }
  ~TestClock() override { platform::set_clock(nullptr); }
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  // Sets the wall clock to a UTC time.
  void SetUtc(const platform::SystemTime& utc) { set_utc_ms(platform::ms_from_utc(utc)); }
};

}  // namespace testkit

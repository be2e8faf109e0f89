// Time: local and UTC calendar time with milliseconds, a monotonic millisecond
// tick, and sleep, all through one clock that tests can replace.
//
// The default clock is the system's. A test installs a ManualClock (set_clock),
// which only moves when the test sets or advances it; sleeping on a ManualClock
// advances it by the time slept and returns at once, so code that paces itself
// with sleep_ms() runs instantly and its pauses can be read off the clock.
#pragma once
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/wintypes.h"

namespace platform {

// A calendar time as Windows' SYSTEMTIME holds it.
struct SystemTime {
  int year = 1601;
  int month = 1;         // 1..12
  int day_of_week = 0;   // 0 = Sunday
  int day = 1;           // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the Unix epoch, UTC.
  virtual std::int64_t now_utc_ms() = 0;
  // Monotonic milliseconds since an arbitrary start.
  virtual std::uint64_t tick_ms() = 0;
  virtual void sleep_ms(std::uint32_t ms) = 0;
};

// A clock that moves only when told. Local time is UTC plus `utc_offset_minutes`.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t utc_ms = 1'700'000'000'000, std::uint64_t tick = 1'000'000);
  std::int64_t now_utc_ms() override;
  std::uint64_t tick_ms() override;
  void sleep_ms(std::uint32_t ms) override;  // advances by ms
  void set_utc_ms(std::int64_t utc_ms);
  void set_local(const SystemTime& local);  // sets the wall clock from a local time
  void advance_ms(std::uint64_t ms);        // moves wall clock and tick together
  std::uint64_t slept_ms() const;           // total of all sleeps so far

 private:
  mutable std::mutex mutex_;
  std::int64_t utc_ms_;
  std::uint64_t tick_;
  std::uint64_t slept_ = 0;
};

// The clock in use (named so as not to clash with the C library's clock()).
// set_clock(nullptr) restores the system clock. The caller keeps the clock alive
// while it is installed.
Clock& active_clock();
void set_clock(Clock* clock);

// Installs a clock for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { set_clock(&c); }
  ~ScopedClock() { set_clock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

SystemTime local_time();
SystemTime utc_time();
std::uint64_t tick_ms();
// The 32-bit tick count Windows code compares against (wraps after 49.7 days).
inline DWORD tick_count() { return static_cast<DWORD>(tick_ms()); }
void sleep_ms(std::uint32_t ms);
// Seconds since the Unix epoch, as time() answers, from the clock in use.
std::time_t unix_time();

// Conversions between milliseconds since the Unix epoch and calendar times.
SystemTime utc_from_ms(std::int64_t utc_ms);
SystemTime local_from_ms(std::int64_t utc_ms);
std::int64_t ms_from_utc(const SystemTime& t);
std::int64_t ms_from_local(const SystemTime& t);

// Windows FILETIME: 100-nanosecond units since 1601-01-01 UTC.
std::uint64_t filetime_from_unix_ms(std::int64_t utc_ms);
std::int64_t unix_ms_from_filetime(std::uint64_t filetime);

}  // namespace platform

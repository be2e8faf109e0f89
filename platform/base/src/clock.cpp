// The system clock, the manual clock for tests, and calendar conversions.
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

// The real time source, used whenever no other clock is installed. Calendar time and ticks come
// from two different clocks, so a change of the system time moves the first and leaves the second
// running evenly; measure durations with ticks.
class SystemClock : public Clock {
 public:
  std::int64_t now_utc_ms() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  }
  std::uint64_t tick_ms() override {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void sleep_ms(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Serves as the fallback behind a null g_clock, so callers of active_clock() get a usable clock
// before set_clock() is called.
SystemClock g_system_clock;
std::atomic<Clock*> g_clock{nullptr};

// std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year 2024,
// month 1. It has no milliseconds, so they come in separately.
SystemTime from_tm(const std::tm& t, int ms) {
  SystemTime s;
  s.year = t.tm_year + 1900;
  s.month = t.tm_mon + 1;
  s.day_of_week = t.tm_wday;
  s.day = t.tm_mday;
  s.hour = t.tm_hour;
  s.minute = t.tm_min;
  s.second = t.tm_sec;
  s.millisecond = ms;
  return s;
}

// The reverse of from_tm(). The weekday and milliseconds are left out: timegm() and mktime() work
// out the weekday themselves, and the callers add the milliseconds afterwards.
std::tm to_tm(const SystemTime& s) {
  std::tm t{};
  t.tm_year = s.year - 1900;
  t.tm_mon = s.month - 1;
  t.tm_mday = s.day;
  t.tm_hour = s.hour;
  t.tm_min = s.minute;
  t.tm_sec = s.second;
  // A negative value lets mktime() decide whether daylight saving applies to a local time.
  t.tm_isdst = -1;
  return t;
}

// Floor division so that times before 1970 split into seconds and milliseconds correctly.
void split_ms(std::int64_t ms, std::time_t& sec, int& rem) {
  sec = static_cast<std::time_t>(ms / 1000);
  rem = static_cast<int>(ms % 1000);
  // C++ division rounds toward zero. For -1 ms it gives second 0 and remainder -1, which this
  // turns into second -1 and remainder 999.
  if (rem < 0) {
    rem += 1000;
    --sec;
  }
}

}  // namespace

ManualClock::ManualClock(std::int64_t utc_ms, std::uint64_t tick) : utc_ms_(utc_ms), tick_(tick) {}

std::int64_t ManualClock::now_utc_ms() {
  std::lock_guard lock(mutex_);
  return utc_ms_;
}

std::uint64_t ManualClock::tick_ms() {
  std::lock_guard lock(mutex_);
  return tick_;
}

// Returns at once: the sleep only moves both times forward and adds to the total that slept_ms()
// reports.
void ManualClock::sleep_ms(std::uint32_t ms) {
  std::lock_guard lock(mutex_);
  utc_ms_ += ms;
  tick_ += ms;
  slept_ += ms;
}

// Sets only the calendar time; ticks stay put, as when somebody adjusts a real clock.
void ManualClock::set_utc_ms(std::int64_t utc_ms) {
  std::lock_guard lock(mutex_);
  utc_ms_ = utc_ms;
}

void ManualClock::set_local(const SystemTime& local) { set_utc_ms(ms_from_local(local)); }

// Unlike sleep_ms(), this leaves the slept total alone.
void ManualClock::advance_ms(std::uint64_t ms) {
  std::lock_guard lock(mutex_);
  utc_ms_ += static_cast<std::int64_t>(ms);
  tick_ += ms;
}

std::uint64_t ManualClock::slept_ms() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

Clock& active_clock() {
  // Loaded once, so the null test and the returned reference use the same pointer even if
  // set_clock() runs in between.
  Clock* c = g_clock.load();
  return c ? *c : g_system_clock;
}

// Keeps a plain pointer without taking ownership: the clock must outlive its use here. Null brings
// back the system clock.
void set_clock(Clock* c) { g_clock.store(c); }

namespace {

// `utc_ms` broken down by `breakdown` (gmtime_r or localtime_r).
SystemTime from_ms(std::int64_t utc_ms, std::tm* (*breakdown)(const std::time_t*, std::tm*)) {
  std::time_t sec;
  int rem;
  split_ms(utc_ms, sec, rem);
  std::tm t{};
  breakdown(&sec, &t);
  return from_tm(t, rem);
}

}  // namespace

SystemTime utc_from_ms(std::int64_t utc_ms) { return from_ms(utc_ms, gmtime_r); }

SystemTime local_from_ms(std::int64_t utc_ms) { return from_ms(utc_ms, localtime_r); }

std::int64_t ms_from_utc(const SystemTime& s) {
  std::tm t = to_tm(s);
  t.tm_isdst = 0;
  return static_cast<std::int64_t>(timegm(&t)) * 1000 + s.millisecond;
}

std::int64_t ms_from_local(const SystemTime& s) {
  std::tm t = to_tm(s);
  return static_cast<std::int64_t>(mktime(&t)) * 1000 + s.millisecond;
}

SystemTime local_time() { return local_from_ms(active_clock().now_utc_ms()); }
SystemTime utc_time() { return utc_from_ms(active_clock().now_utc_ms()); }
std::uint64_t tick_ms() { return active_clock().tick_ms(); }
void sleep_ms(std::uint32_t ms) { active_clock().sleep_ms(ms); }

std::time_t unix_time() {
  std::time_t sec;
  int rem;
  split_ms(active_clock().now_utc_ms(), sec, rem);
  return sec;
}

// 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDelta100ns = 116444736000000000LL;

std::uint64_t filetime_from_unix_ms(std::int64_t utc_ms) {
  // A FILETIME counts units of 100 ns, 10000 to the millisecond, so Unix time 1 ms becomes
  // 116444736000010000.
  return static_cast<std::uint64_t>(utc_ms * 10000 + kEpochDelta100ns);
}

std::int64_t unix_ms_from_filetime(std::uint64_t filetime) {
  // Subtracting as signed numbers lets times before 1970 come out negative. The division drops any
  // part below a millisecond.
  return (static_cast<std::int64_t>(filetime) - kEpochDelta100ns) / 10000;
}

}  // namespace platform

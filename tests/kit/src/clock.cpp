// Calendar times for the test clock (see clock.h).
#include "testkit/clock.h"

namespace testkit {

platform::SystemTime Time(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  platform::SystemTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.millisecond = millisecond;
  return t;
}

}  // namespace testkit

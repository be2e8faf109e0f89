// Date arithmetic for the old-log deletion (see log_age.h). Days are counted on the
// proleptic Gregorian calendar, so daylight-saving changes never shift a day.
#include "log_age.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/text.h"

namespace tracedir {

namespace {

// Days since 1970-01-01 of a civil date.
long long daysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Rounds down for negative years too, which keeps yoe within 0..399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, the 153 days of each five-month run give the month's starting day.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1970-01-01. For
  // 1970-01-01, era is 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The exact inverse of daysFromCivil: 0 leads back through doe 135080, yoe 369, doy 306 and mp 10
// to 1 January 1970.
LogDate civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February return to the calendar year they were moved out of.
  return LogDate{static_cast<int>(yoe + era * 400) + (m <= 2), m, d};
}

}  // namespace

LogDate TodayLocal() {
  std::time_t now = static_cast<std::time_t>(platform::active_clock().now_utc_ms() / 1000);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LogDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LogDate AddDays(const LogDate& date, int days) {
  // Also normalises an impossible day: 31 April comes out as 1 May, which ParseLogDate relies on.
  return civilFromDays(daysFromCivil(date.year, date.month, date.day) + days);
}

int DaysBetween(const LogDate& from, const LogDate& to) {
  return static_cast<int>(daysFromCivil(to.year, to.month, to.day) - daysFromCivil(from.year, from.month, from.day));
}

std::time_t LocalMidnight(const LogDate& date) {
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  // Lets mktime work out whether summer time applies on that date; a fixed value could move the
  // result by an hour.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::u16string AgeText(int days) {
  if (days <= 0) return u"all files";
  if (days == 1) return u"older than today";
  if (days == 2) return u"older than yesterday";
  return platform::utf8_to_utf16("older than " + std::to_string(days) + " days");
}

std::u16string FormatLogDate(const LogDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return platform::utf8_to_utf16(text);
}

bool ParseLogDate(std::u16string_view text, LogDate* date) {
  // The length is tested first, so the fixed positions read here and below all exist.
  if (text.size() != 10 || text[4] != u'-' || text[7] != u'-') return false;
  auto number = [&](std::size_t at, std::size_t count, int* out) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      // Accepts digits alone, so signs and blanks are refused.
      if (text[i] < u'0' || text[i] > u'9') return false;
      value = value * 10 + (text[i] - u'0');
    }
    *out = value;
    return true;
  };
  LogDate parsed;
  if (!number(0, 4, &parsed.year) || !number(5, 2, &parsed.month) || !number(8, 2, &parsed.day)) return false;
  // The month must be in range before the round trip, because the day formula holds only for
  // 1..12.
  if (parsed.month < 1 || parsed.month > 12 || parsed.day < 1) return false;
  // 2023-02-30 comes back as 2 March, differs and is refused. The caller's date is written only
  // after this test.
  if (AddDays(parsed, 0) != parsed) return false;  // 31 April and the like
  *date = parsed;
  return true;
}

}  // namespace tracedir

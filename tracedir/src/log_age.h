// Dates for the old-log deletion: today, day arithmetic, local midnight and the
// age text shown beside the date.
//
// "Today" is the local calendar date of the clock in use (platform/clock.h), the
// same for the date's upper limit and for the age, so the dialog never offers a
// date the user has not reached yet.
#pragma once
#include <ctime>
#include <string>

namespace tracedir {

struct LogDate {
  int year = 1990;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  friend bool operator==(const LogDate&, const LogDate&) = default;
  friend auto operator<=>(const LogDate&, const LogDate&) = default;
};

// The earliest date offered: 1 January 1990.
inline constexpr LogDate kEarliestLogDate{1990, 1, 1};

LogDate TodayLocal();
LogDate AddDays(const LogDate& date, int days);
// Whole days from `from` to `to` (negative when `to` is earlier).
int DaysBetween(const LogDate& from, const LogDate& to);
// 00:00 local time of `date`, in seconds since 1970 (UTC).
std::time_t LocalMidnight(const LogDate& date);

// The age text for a date `days` before today: "all files" (0 or less), "older than
// today" (1), "older than yesterday" (2), "older than %d days".
std::u16string AgeText(int days);

// "YYYY-MM-DD"; the parse answers false for any other form or an impossible date.
std::u16string FormatLogDate(const LogDate& date);
bool ParseLogDate(std::u16string_view text, LogDate* date);

}  // namespace tracedir

// Internal: the crash log line, built with async-signal-safe code only, so that the
// handler of a fatal signal can write it as well as the thread base.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tavo_thread.h"

// A local calendar time, as the crash line shows it.
struct TavoCrashTime {
  int year, month, day, hour, minute, second, millisecond;
};

// The local time of `unixMs` (UTC) with `utcOffsetMs` added; pure arithmetic.
TavoCrashTime TavoCrashTimeFromMs(std::int64_t unixMs, std::int64_t utcOffsetMs);

// "Code = %x, Address = %p" and the exception's name part; answers the length.
std::size_t TavoFormatExceptionText(char* out, std::size_t capacity, const TavoExceptionInfo& info);
// The whole line: time stamp, `text`, the exception text and CR LF; answers the length.
std::size_t TavoFormatCrashLine(char* out, std::size_t capacity, const TavoCrashTime& time, const char* text,
                                const TavoExceptionInfo& info);

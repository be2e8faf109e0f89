// The daemon's log: one line per entry, with the time and the source position,
// appended to C:\Windows\System32\spool\spoold.log under the root.
#pragma once
#include "platform/source_position.h"
#include <string>

namespace platform::spooler {

void spool_log_line(const std::string& text, platform::SourcePosition where);

template <typename... Args>
struct spool_log {
  spool_log(const char* fmt, Args... args, platform::SourcePosition where = platform::SourcePosition::current());
};
template <typename... Args>
spool_log(const char*, Args...) -> spool_log<Args...>;

}  // namespace platform::spooler

#include "platform/text.h"

template <typename... Args>
platform::spooler::spool_log<Args...>::spool_log(const char* fmt, Args... args, platform::SourcePosition where) {
  // A line without arguments is written as it is: no format string from a variable.
  if constexpr (sizeof...(Args) == 0) {
    spool_log_line(fmt, where);
  } else {
    spool_log_line(platform::format(fmt, args...), where);
  }
}

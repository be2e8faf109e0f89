// The daemon's log: one line per entry, with the time and the source position,
// appended to C:\Windows\System32\spool\spoold.log under the root.
#pragma once
#include <source_location>
#include <string>

namespace platform::spooler {

void spool_log_line(const std::string& text, std::source_location where);

template <typename... Args>
struct spool_log {
  spool_log(const char* fmt, Args... args, std::source_location where = std::source_location::current());
};
template <typename... Args>
spool_log(const char*, Args...) -> spool_log<Args...>;

}  // namespace platform::spooler

#include "platform/text.h"

template <typename... Args>
platform::spooler::spool_log<Args...>::spool_log(const char* fmt, Args... args, std::source_location where) {
  spool_log_line(platform::format(fmt, args...), where);
}

// Entries of the compact-printer server in the process's error log. The text is
// formatted only when the entry would be written; the source position comes from
// the call site.
#pragma once
#include "platform/source_position.h"
#include <string>

#include "platform/text.h"
#include "tavo_error_log.h"

inline void SlimLogEntry(int level, const std::string& text, int linkNr = 0,
                         platform::SourcePosition where = platform::SourcePosition::current()) {
  TavoLogString(text, where.file_name(), static_cast<int>(where.line()), false, linkNr, level);
}

#define SLIM_LOG(level, ...)                                                   \
  do {                                                                         \
    if (TavoLogIsEnabled(level)) SlimLogEntry((level), platform::format(__VA_ARGS__)); \
  } while (0)
#define SLIM_DEBUG(...) SLIM_LOG(TAVO_LOG_DEBUG, __VA_ARGS__)
#define SLIM_NORMAL(...) SLIM_LOG(TAVO_LOG_NORMAL, __VA_ARGS__)
#define SLIM_ERROR(...) SLIM_LOG(TAVO_LOG_ERROR, __VA_ARGS__)

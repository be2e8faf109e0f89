// Entries of the telegram code. The message is formatted only when the entry
// would be written, so the DEBUG entry every operation makes costs little when
// the threshold is higher. The library's own entries carry link number 0 and no
// message box.
#pragma once
#include "platform/text.h"
#include "tavo_error_log.h"

#define TAVO_TEL_LOG(level, ...)                                                              \
  do {                                                                                        \
    if (TavoLogIsEnabled(level))                                                              \
      TavoLogString(platform::format(__VA_ARGS__), __FILE__, __LINE__, false, 0, (level));     \
  } while (0)

#define TAVO_TEL_DEBUG(...) TAVO_TEL_LOG(TAVO_LOG_DEBUG, __VA_ARGS__)
#define TAVO_TEL_ERROR(...) TAVO_TEL_LOG(TAVO_LOG_ERROR, __VA_ARGS__)

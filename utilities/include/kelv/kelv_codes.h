// The one table of result codes of the utility library, its log levels and its
// text type. Every operation of the library answers 0 or one of these negative
// codes; the device back ends and the set-up dialog share the same number space.
#pragma once
#include <cstdint>

namespace nsKelvUtilities {

// Wide text of the library: UTF-16 code units.
using TCHAR = char16_t;

inline constexpr std::int32_t KELV_OK = 0;
inline constexpr std::int32_t KELV_NOT_SUPPORTED = -10001;      // unknown command; escape room too small
inline constexpr std::int32_t KELV_FAILED = -10002;             // a system call or step failed
inline constexpr std::int32_t KELV_NULL_ARGUMENT = -10003;      // null pointer, no handle or thread
inline constexpr std::int32_t KELV_EXCEPTION = -10004;          // an exception was caught and logged
inline constexpr std::int32_t KELV_EMPTY_TEXT = -10007;         // input of length 0
inline constexpr std::int32_t KELV_INVALID_ARGUMENT = -10008;   // bad argument, position beyond the end
inline constexpr std::int32_t KELV_INDEX_EXISTS = -11001;       // the index map holds this index already
inline constexpr std::int32_t KELV_NOT_FOUND = -11002;          // no entry at this position or value
inline constexpr std::int32_t KELV_NO_ENCODING = -13001;        // no text encoding set (also an encoding value)
inline constexpr std::int32_t KELV_NOT_ONE_BYTE = -13005;       // a wide character of 256 or above
inline constexpr std::int32_t KELV_WAIT_TIMEOUT = -18002;       // a wait timed out
inline constexpr std::int32_t KELV_WAIT_FAILED = -18003;        // a wait failed
inline constexpr std::int32_t KELV_COMMAND_LENGTH = -19002;     // command code not four characters long
inline constexpr std::int32_t KELV_COMMAND_RECORD = -19003;     // command record unreadable
inline constexpr std::int32_t KELV_UNKNOWN_COMMAND = -19004;    // command not in the vocabulary
inline constexpr std::int32_t KELV_NO_MEMORY = -20001;          // no memory for a command record

// Log levels.
inline constexpr int KELV_LEVEL_TRACE = 10;
inline constexpr int KELV_LEVEL_DEBUG = 20;
inline constexpr int KELV_LEVEL_INFO = 30;
inline constexpr int KELV_LEVEL_ERROR = 50;
// The level of lines written without level and function columns: passes every threshold.
inline constexpr int KELV_LEVEL_ALWAYS = 2147483647;

// Text encodings handed to the log-file writer.
inline constexpr int KELV_ENCODING_UNICODE = -2;  // wide text (UTF-16)
inline constexpr int KELV_CP_UTF16_LE = 1200;
inline constexpr int KELV_CP_UTF16_BE = 1201;

}  // namespace nsKelvUtilities

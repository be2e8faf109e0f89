// The result codes of the device set-up program's logic. They share the number
// space of the utility library and the two device back ends.
#pragma once
#include <cstdint>

#include "kelv/kelv_codes.h"

namespace nsSerimate {

using nsKelvUtilities::TCHAR;

inline constexpr std::int32_t SM_OK = 0;
inline constexpr std::int32_t SM_NOT_FOUND = -10002;          // no record of the key
inline constexpr std::int32_t SM_NULL_ARGUMENT = -10003;      // missing argument, queue, thread or window
inline constexpr std::int32_t SM_EXCEPTION = -10004;          // an exception was caught and logged
inline constexpr std::int32_t SM_INVALID_ARGUMENT = -10008;   // empty name, missing or out-of-range value
inline constexpr std::int32_t SM_FIRMWARE_TOO_OLD = -10010;   // password items need firmware 11.00 or later
inline constexpr std::int32_t SM_ALREADY_OPEN = -10013;       // the back end is open already
inline constexpr std::int32_t SM_OTHER_CATEGORY = -12003;     // a server device of another device class
inline constexpr std::int32_t SM_NOT_OPEN = -15001;           // the device is not open
inline constexpr std::int32_t SM_EMPTY_PASSWORD = -15301;     // set password without a new password

// Message number of the records posted to the dialog (WM_USER + 1).
inline constexpr std::uint32_t SM_WM_GUI_EVENT = 0x0401;

// Waits of the worker and queue readers, in milliseconds.
inline constexpr std::uint32_t SM_QUEUE_WAIT_MS = 300;
inline constexpr std::uint32_t SM_REBOOT_WAIT_MS = 30000;
inline constexpr std::uint32_t SM_REOPEN_WAIT_MS = 5000;
inline constexpr int SM_REOPEN_ATTEMPTS = 5;
inline constexpr std::uint32_t SM_SERVER_TIMEOUT_MS = 2000;

}  // namespace nsSerimate

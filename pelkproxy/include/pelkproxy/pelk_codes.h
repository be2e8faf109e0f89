// The result codes of the proxy back end, beside the utility library's own
// (kelv/kelv_codes.h). A failed call into the server answers its own negative
// status code instead.
#pragma once
#include <cstdint>

#include "kelv/kelv_codes.h"

namespace nsKelvPelkProxy {

using nsKelvUtilities::TCHAR;

inline constexpr std::int32_t PELK_OK = 0;
inline constexpr std::int32_t PELK_NULL_ARGUMENT = -10003;      // a required text, queue or client missing
inline constexpr std::int32_t PELK_EXCEPTION = -10004;          // an exception was caught and logged
inline constexpr std::int32_t PELK_NO_SERVER = -10006;          // no communication object of the server
inline constexpr std::int32_t PELK_INVALID_ARGUMENT = -10008;   // empty name or out-of-range answer
inline constexpr std::int32_t PELK_NOT_OPEN = -10012;           // not open (also: physical check failed)
inline constexpr std::int32_t PELK_ALREADY_OPEN = -10013;
inline constexpr std::int32_t PELK_DEVICE_REFUSED = -12001;     // the server refused the device at open
inline constexpr std::int32_t PELK_UNEXPECTED_FLAG = -999;      // a Unicode flag other than 0 or 1

// What the server answers: its refusal of a device at open, and a reset's success.
inline constexpr std::int32_t PELK_SERVER_REFUSED = -12200;
inline constexpr std::int32_t PELK_RESET_DONE = 1705;

// Statuses of an exchange.
inline constexpr std::int32_t PELK_STATUS_DONE = 0;
inline constexpr std::int32_t PELK_STATUS_CHECK = 1;
inline constexpr std::int32_t PELK_STATUS_MORE = 2;

// Encoding values.
inline constexpr std::int32_t PELK_ENCODING_CODEPAGE = -1;
inline constexpr std::int32_t PELK_ENCODING_UNICODE = -2;
inline constexpr std::int32_t PELK_ENCODING_UNDEFINED = -999;

}  // namespace nsKelvPelkProxy

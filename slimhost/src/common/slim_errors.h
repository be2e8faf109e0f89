// The result numbers of the compact-printer server, one name per number. Every
// operation of the ports and the engine answers one of these (0 for success).
#pragma once
#include "platform/wintypes.h"

inline constexpr WORD SLIM_OK = 0;
inline constexpr WORD SLIM_ERR_IO = 1;              // USB read or write failed
inline constexpr WORD SLIM_ERR_ALREADY_OPEN = 100;  // Open: a device of that name is open
inline constexpr WORD SLIM_ERR_NO_DEVICE = 102;     // Open: no device name (or no handle free)
inline constexpr WORD SLIM_ERR_NO_MEMORY = 106;     // no memory for a telegram or string
inline constexpr WORD SLIM_ERR_TIMEOUT = 104;       // a read or write timed out, or no time was left
inline constexpr WORD SLIM_ERR_HANDLE = 155;        // lock handle or receive handle unknown
inline constexpr WORD SLIM_ERR_INVALID_DATA = 156;  // request data that does not fit its buffer
inline constexpr WORD SLIM_ERR_PRINT_STATUS = 157;  // the printer reports an error after printing
inline constexpr WORD SLIM_ERR_UNKNOWN_CODE = 158;  // command or operand not handled
inline constexpr WORD SLIM_ERR_PORT = 300;          // opening, setting or using the port failed
inline constexpr WORD SLIM_ERR_ANSWER = 303;        // the printer's answer does not add up
inline constexpr WORD SLIM_ERR_ACCESS = 0xFFFF;     // access type neither read nor write

// The 16-bit result numbers that the communication server's devices, channels and
// links answer, as its clients see them (0 is success): the server's own table is
// in the interface library's header; the link numbers the link base and the
// factory raise are here. Link kinds add their own numbers (300 and up).
#pragma once
#include "linkhost/tavo_driver_results.h"
#include "platform/wintypes.h"

inline constexpr WORD TAVO_RC_NO_MODEM = 114;        // no pool modem is free
inline constexpr WORD TAVO_RC_PORT = 300;            // the serial port cannot be opened or configured
inline constexpr WORD TAVO_RC_LINK_KIND = 301;       // the link's kind number is no serial kind

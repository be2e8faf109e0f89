// The 16-bit result numbers that the communication server's devices, channels and
// links answer, as its clients see them (0 is success). Link kinds add their own
// numbers (300 and up); the ones the device and the link base raise are here.
#pragma once
#include "platform/wintypes.h"

inline constexpr WORD TAVO_RC_OK = 0;
inline constexpr WORD TAVO_RC_NOT_PENDING = 1;       // abort: nothing was pending
inline constexpr WORD TAVO_RC_INVALID_DEVICE = 102;  // no name, or the section is not fit to open
inline constexpr WORD TAVO_RC_TIMEOUT = 104;         // no response within the receive time-out
inline constexpr WORD TAVO_RC_TRANSFER = 105;        // the link could not send the telegram
inline constexpr WORD TAVO_RC_NO_PB_UNIT = 108;      // all 127 Profibus units are in use
inline constexpr WORD TAVO_RC_NO_MODEM = 114;        // no pool modem is free
inline constexpr WORD TAVO_RC_CHANNEL_BUSY = 115;    // the channel is held by another request
inline constexpr WORD TAVO_RC_LINK_IN_USE = 130;     // another open device uses the same link resource
inline constexpr WORD TAVO_RC_WAITING_ALIVE = 140;   // opened, the link is not connected yet
inline constexpr WORD TAVO_RC_NO_TELEGRAM = 202;     // no telegram from the pool
inline constexpr WORD TAVO_RC_THREAD_START = 203;    // a device thread did not start
inline constexpr WORD TAVO_RC_PORT = 300;            // the serial port cannot be opened or configured
inline constexpr WORD TAVO_RC_LINK_KIND = 301;       // the link's kind number is no serial kind
inline constexpr WORD TAVO_RC_UNKNOWN_REPLY = 650;   // the software-version request got another command

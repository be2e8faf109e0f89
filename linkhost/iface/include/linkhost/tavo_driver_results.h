// The result numbers of the communication server as its clients receive them in
// the last parameter of every ITavoDriverCommunication operation (16-bit values
// widened to 32 bits; 0 is success). The link kinds add their own numbers (300
// and up), which reach the client unchanged.
#pragma once
#include "platform/wintypes.h"

inline constexpr WORD TAVO_RC_OK = 0;
inline constexpr WORD TAVO_RC_NOT_PENDING = 1;            // abort: nothing was pending
inline constexpr WORD TAVO_RC_INVALID_DEVICE = 102;       // no name, or the section is not fit to open
inline constexpr WORD TAVO_RC_TIMEOUT = 104;              // no response within the receive time-out
inline constexpr WORD TAVO_RC_TRANSFER = 105;             // the link could not send the telegram
inline constexpr WORD TAVO_RC_NO_TEL_MEMORY = 106;        // no telegram while converting a telegram string
inline constexpr WORD TAVO_RC_NO_PB_UNIT = 108;           // all 127 Profibus units are in use
inline constexpr WORD TAVO_RC_CHANNEL_BUSY = 115;         // the channel is held by another request
inline constexpr WORD TAVO_RC_LINK_IN_USE = 130;          // another open device uses the same link resource
inline constexpr WORD TAVO_RC_WAITING_ALIVE = 140;        // opened, the link is not connected yet (internal)
inline constexpr WORD TAVO_RC_BAD_RECEIVE_HANDLE = 152;   // receive handle not in 0 to 4
inline constexpr WORD TAVO_RC_BAD_HANDLE = 155;           // device or receive handle not open
inline constexpr WORD TAVO_RC_BAD_TEL_STRING = 156;       // telegram string missing, malformed or empty
inline constexpr WORD TAVO_RC_BAD_INFO = 158;             // GetDeviceInformation: handle or level unknown
inline constexpr WORD TAVO_RC_NO_TELEGRAM = 202;          // no telegram free in the pool
inline constexpr WORD TAVO_RC_THREAD_START = 203;         // a device thread did not start
inline constexpr WORD TAVO_RC_UNKNOWN_REPLY = 650;        // the software-version request got another command
inline constexpr WORD TAVO_RC_TEL_FULL = 2500;            // telegram full while adding an operand

// What both ends of a TCP/IP device link agree on: the device port the server
// connects to, the 24-byte info block the server sends right after connecting
// (it tells the device where to connect back), the answer "ORVANTA_OK" that the
// receiving side sends after every complete telegram or info block, and how the
// length of a telegram follows from its first bytes.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

#include "platform/wintypes.h"

// The port every TCP/IP device listens on for the server's connection.
inline constexpr WORD TCP_DEVICE_PORT = 1045;

inline constexpr std::string_view TCP_INFO_TEXT = "ORVANTA_TCP_INFO";
inline constexpr size_t TCP_INFO_SIZE = 24;
// Byte of the info block that must be 0 ("conversion").
inline constexpr size_t TCP_INFO_CONVERSION_BYTE = 21;
inline constexpr size_t TCP_INFO_ADDRESS_BYTE = 18;
inline constexpr std::string_view TCP_ANSWER = "ORVANTA_OK";

// The largest telegram a receiving connection keeps while it is incomplete.
inline constexpr size_t TCP_PENDING_SIZE = 16383;
// The most bytes one read takes.
inline constexpr size_t TCP_RECEIVE_SIZE = 16382;
// The most answer bytes the sender reads.
inline constexpr int TCP_ANSWER_READ = 79;

// The info block: the text, the receive port big-endian, the low byte of the
// server's own address, then 00 01 00 23 40.
std::array<BYTE, TCP_INFO_SIZE> BuildTcpInfoBlock(WORD receivePort, INT ownAddress);

enum class TcpFrame {
  complete_length,  // *length holds the telegram's length
  need_more,        // not enough bytes yet to tell the length
  unframable,       // the first command byte has type 4 or 5: no length
};

// The length of the telegram that starts at `bytes` (count bytes there so far):
// by the type bits of byte 4, 0 -> 6, 1 -> 8, 2 -> 10, 3 -> 12, 6 and 7 -> 8 plus
// the big-endian length in bytes 6-7 (a pad byte is not counted).
TcpFrame TcpTelegramLength(const BYTE* bytes, size_t count, size_t* length);

// True when the bytes there so far could be the start of an info block (they
// match its text as far as they go).
bool MayBeTcpInfoBlock(const BYTE* bytes, size_t count);

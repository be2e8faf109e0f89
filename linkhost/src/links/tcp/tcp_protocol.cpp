// The TCP/IP device link's info block and telegram framing (see tcp_protocol.h).
#include "links/tcp/tcp_protocol.h"

#include <algorithm>
#include <cstring>

std::array<BYTE, TCP_INFO_SIZE> BuildTcpInfoBlock(WORD receivePort, INT ownAddress) {
  std::array<BYTE, TCP_INFO_SIZE> block{};
  std::memcpy(block.data(), TCP_INFO_TEXT.data(), TCP_INFO_TEXT.size());
  // High byte first: port 2000 (0x07D0) gives 07 in byte 16 and D0 in byte 17.
  block[16] = static_cast<BYTE>(receivePort >> 8);
  block[17] = static_cast<BYTE>(receivePort);
  block[18] = static_cast<BYTE>(ownAddress);
  block[19] = 0x00;
  block[20] = 0x01;
  block[21] = 0x00;
  block[22] = 0x23;
  block[23] = 0x40;
  return block;
}

TcpFrame TcpTelegramLength(const BYTE* bytes, size_t count, size_t* length) {
  // The type bits are in byte 4, so at least five bytes must be there.
  if (count < 5) return TcpFrame::need_more;
  switch (bytes[4] & 0x07) {
    case 0: *length = 6; return TcpFrame::complete_length;
    case 1: *length = 8; return TcpFrame::complete_length;
    case 2: *length = 10; return TcpFrame::complete_length;
    case 3: *length = 12; return TcpFrame::complete_length;
    case 6:
    case 7:
      // The length field ends at byte 7. With 01 2C in bytes 6 and 7 the data is 300 bytes long
      // and the telegram 308.
      if (count < 8) return TcpFrame::need_more;
      *length = 8 + (size_t(bytes[6]) << 8 | bytes[7]);
      return TcpFrame::complete_length;
    default: return TcpFrame::unframable;
  }
}

bool MayBeTcpInfoBlock(const BYTE* bytes, size_t count) {
  // Compares only what both sides have: "ORV" alone matches on 3 bytes, and of 24 bytes the first
  // 16 are compared. No bytes at all is no match.
  const size_t n = std::min(count, TCP_INFO_TEXT.size());
  return n > 0 && std::memcmp(bytes, TCP_INFO_TEXT.data(), n) == 0;
}

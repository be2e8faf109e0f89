// The info block and the telegram framing rule.
#include <gtest/gtest.h>

#include <string>

#include "links/tcp/tcp_protocol.h"

namespace {

TEST(TcpProtocolTest, InfoBlockForReceivePort10045AndOwnAddress1) {
  const auto block = BuildTcpInfoBlock(10045, 1);
  // The port goes in high byte first: 10045 is 0x273D. The explicit count of 8 is needed because
  // the literal holds zero bytes; without it the string would end after 0x01.
  const std::string expected = std::string("ORVANTA_TCP_INFO") + std::string("\x27\x3D\x01\x00\x01\x00\x23\x40", 8);
  EXPECT_EQ(std::string(block.begin(), block.end()), expected);
  // Only the low byte of the own address goes in.
  EXPECT_EQ(BuildTcpInfoBlock(0, 0x1FE)[18], 0xFE);
}

TEST(TcpProtocolTest, TelegramLengthFollowsTheFirstCommandByte) {
  struct Case {
    std::basic_string<BYTE> bytes;
    TcpFrame frame;
    // The expected length covers the whole telegram. The upper bits of byte 4 don't affect it:
    // 0xA3 counts as type 3, so 12 bytes. Types 6 and 7 add the high-byte-first count at bytes 6
    // and 7 to 8, so 0x0005 gives 13, with no pad byte.
    size_t length;
  } cases[] = {
      {{0x90, 'q', 1, 2, 0x00, 0x10}, TcpFrame::complete_length, 6},
      {{0x90, 'w', 1, 2, 0x01, 0x10}, TcpFrame::complete_length, 8},
      {{0x90, 'l', 1, 2, 0x02, 0x10}, TcpFrame::complete_length, 10},
      {{0x90, 'e', 1, 2, 0xA3, 0x10}, TcpFrame::complete_length, 12},
      {{0x90, 'Q', 1, 2, 0x06, 0x10, 0x00, 0x02}, TcpFrame::complete_length, 10},
      {{0x90, 'T', 1, 2, 0x07, 0x10, 0x00, 0x05}, TcpFrame::complete_length, 13},
      {{0x90, 'T', 1, 2, 0x07, 0x10, 0xFF, 0xFF}, TcpFrame::complete_length, 8 + 0xFFFF},
      {{0x90, '?', 1, 2, 0x04, 0x10}, TcpFrame::unframable, 0},
      {{0x90, '?', 1, 2, 0x05, 0x10}, TcpFrame::unframable, 0},
      // Not yet enough bytes to tell.
      {{0x90, 'l', 1, 2}, TcpFrame::need_more, 0},
      {{0x90, 'T', 1, 2, 0x07, 0x10, 0x00}, TcpFrame::need_more, 0},
  };
  for (const auto& c : cases) {
    size_t length = 0;
    // For the four-byte case, index 4 equals the size, which a const string lets you read as a
    // zero.
    EXPECT_EQ(TcpTelegramLength(c.bytes.data(), c.bytes.size(), &length), c.frame) << int(c.bytes[4]);
    if (c.frame == TcpFrame::complete_length) {
      EXPECT_EQ(length, c.length) << int(c.bytes[4]);
    }
  }
}

TEST(TcpProtocolTest, InfoBlockIsRecognisedFromItsFirstBytes) {
  const BYTE partial[] = {'O', 'R', 'V', 'A'};
  const BYTE other[] = {0x90, 'q'};
  EXPECT_TRUE(MayBeTcpInfoBlock(partial, sizeof partial));
  EXPECT_FALSE(MayBeTcpInfoBlock(other, sizeof other));
  // Zero bytes must give false, though an empty prefix would trivially match.
  EXPECT_FALSE(MayBeTcpInfoBlock(partial, 0));
}

}  // namespace

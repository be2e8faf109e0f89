// The line frame: the bytes a request goes out as, and what received bytes give.
#include "pelkdriver/telegram.h"

#include <gtest/gtest.h>

#include "pelk_test_support.h"

using namespace nsKelvPelkDriver;
using pelktest::Bytes;
using pelktest::Narrow;

namespace {

std::string LineBytes(CTelegram& telegram, const std::u16string& data, std::int32_t* count) {
  CSendString frame;
  EXPECT_EQ(telegram.BuildSendString(data, frame), 0);
  *count = frame.count;
  std::string bytes;
  EXPECT_EQ(telegram.Convert_2_Driver(frame.pBuffer.get(), frame.count, bytes), 0);
  return bytes;
}

TEST(PelkTelegram, FramesOnTheLine) {
  pelktest::CapturedLog log;
  CTelegram telegram;
  struct Case {
    std::u16string data;
    std::string bytes;
  };
  const Case cases[] = {
      {u"", Bytes({0x01, 0x03, 0x03})},
      // the data and ETX exclusive-or to 0: the zero check byte still goes out
      {u"03", Bytes({0x01, '0', '3', 0x03, 0x00})},
      {u"90540100970C00017800", "\x01" "90540100970C00017800" "\x03" "\x79"},
      {u"D0710100A00A", "\x01" "D0710100A00A" "\x03" "\x70"},
  };
  for (const Case& c : cases) {
    std::int32_t count = 0;
    EXPECT_EQ(LineBytes(telegram, c.data, &count), c.bytes) << Narrow(c.data);
    EXPECT_EQ(count, std::int32_t(c.bytes.size())) << Narrow(c.data);
  }
  EXPECT_EQ(telegram.CalculateLRC(u"AB\x03"), 'A' ^ 'B' ^ 0x03);
}

TEST(PelkTelegram, ReceivedBytes) {
  pelktest::CapturedLog log;
  CTelegram telegram;
  struct Case {
    std::string bytes;
    std::int32_t result;
    std::u16string text;
  };
  const Case cases[] = {
      {Bytes({0x06, 0x05}), 0, u"\x06\x05"},                  // ACK ENQ passes whole
      {Bytes({0x15}), 0, u"\x15"},                            // NAK
      {Bytes({0x01, 'A', 'B', 0x03, 0x40}), 0, u"AB"},        // LRC dropped
      {Bytes({0x01, 'A', 'B', 0x03, 0x77}), 0, u"AB"},        // a wrong LRC is accepted
      {Bytes({0x01, 'A', 'B', 0x03}), 0, u"AB"},              // zero LRC lost on the way
      {Bytes({0x01, '0', '3', 0x03, 0x00}), 0, u"03"},        // ... as it is here
      {Bytes({0x01, 0x03}), 0, u""},
      {"", 0, u""},
      {Bytes({'X', 'A', 0x03, 0x00}), PELK_BAD_START_SIGN, u""},
      {Bytes({0x01, 'A'}), PELK_BAD_END_SIGN, u""},
      {Bytes({0x01, 'A', 'B', 'C'}), PELK_BAD_END_SIGN, u""},
      {Bytes({0x01, 'A', 0x00, 'B', 0x03, 0x42}), PELK_BAD_END_SIGN, u""},  // 0x00 ends the text
      {Bytes({0x01}), PELK_EXCEPTION, u""},
  };
  for (const Case& c : cases) {
    std::int32_t count = std::int32_t(c.bytes.size());
    std::u16string text = u"old";
    EXPECT_EQ(telegram.Convert_2_App(c.bytes.data(), &count, text), c.result) << c.bytes;
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

TEST(PelkTelegram, BadFramesAreLoggedWithTheSignsMadeReadable) {
  pelktest::CapturedLog log;
  CTelegram telegram;
  std::u16string data;
  EXPECT_EQ(telegram.StripReceiveString(u"\x01" u"A", data), PELK_BAD_END_SIGN);
  EXPECT_TRUE(log.Has("expected end telegram sign ><ETX><, received end telegram sign ><SOH><")) << log.text();
  EXPECT_EQ(telegram.StripReceiveString(u"Z1", data), PELK_BAD_START_SIGN);
  EXPECT_TRUE(log.Has("expected start telegram sign ><SOH><, received start telegram sign >Z<")) << log.text();
  EXPECT_EQ(telegram.StripReceiveString(u"\x01", data), PELK_EXCEPTION);
  EXPECT_TRUE(log.Has("nsKelvPelkDriver::CTelegram::StripReceiveString")) << log.text();
  EXPECT_TRUE(log.Has("Exception")) << log.text();
}

TEST(PelkTelegram, LongReceiveIsCutAtTheBufferAndNullIsRefused) {
  pelktest::CapturedLog log;
  CTelegram telegram;
  std::u16string text;
  std::int32_t count = 1;
  EXPECT_EQ(telegram.Convert_2_App(nullptr, &count, text), PELK_NULL_ARGUMENT);

  // More bytes than one receive may hold: the frame's end beyond them is not read.
  std::string big = "\x01" + std::string(3000, 'A') + "\x03\x41";
  count = std::int32_t(big.size());
  EXPECT_EQ(telegram.Convert_2_App(big.data(), &count, text), PELK_BAD_END_SIGN);
  EXPECT_EQ(count, CTelegram::kMaxReceive);
  // An empty text cannot be converted for the line.
  std::string bytes = "x";
  EXPECT_NE(telegram.Convert_2_Driver(u"", 0, bytes), 0);
  EXPECT_TRUE(bytes.empty());
}

}  // namespace

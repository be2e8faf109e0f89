// The link sequence against the simulated set-up target: the bytes of a whole
// exchange, the addresses, and each fault of the line with the code it ends in.
#include "pelkdriver/sequence.h"

#include <gtest/gtest.h>

#include "pelk_test_support.h"
#include "platform/pty.h"

using namespace nsKelvPelkDriver;
using pelktest::Frame;
using sim::LineEntry;
using sim::LineFault;

namespace {

class PelkSequenceTest : public ::testing::Test, public pelktest::TargetFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started);
    ASSERT_EQ(sequence.Init(u"\\\\.\\COM3", nullptr), 0);
  }
  std::u16string Answer() {
    std::u16string answer;
    EXPECT_EQ(sequence.Receive(answer), 0);
    return answer;
  }
  CSequence sequence;
};

const std::string ENQ = "\x05", ACK = "\x06";

TEST_F(PelkSequenceTest, OneExchangeOnTheWire) {
  ASSERT_EQ(sequence.Send(u"9054000077860001" u"3000"), 0);
  const std::string answer = "D0540101" "7786" "0005" "4C494E555800";  // ST86 "LINUX"
  EXPECT_EQ(pelktest::Narrow(Answer()), answer);
  EXPECT_EQ(Answer(), u"");  // handed out once
  const std::vector<LineEntry> expected = {
      {true, ENQ},
      {false, ACK},
      {true, Frame("9054010077860001" "3000")},
      {false, ACK + ENQ},
      {true, ACK},
      {false, Frame(answer)},
      {true, ACK},
  };
  ASSERT_TRUE(testkit::WaitUntil([&] { return target.Transcript().size() >= expected.size(); }));
  EXPECT_EQ(target.Transcript(), expected);
  EXPECT_TRUE(sequence.IsPortOpen());
}

TEST_F(PelkSequenceTest, AddressesOfPcAndDevice) {
  // The device's first answer names it 0x17; every later request is addressed so.
  model.SetNumber("7280", 0x17);
  ASSERT_EQ(sequence.Send(u"906C00007280" u"00000000"), 0);
  EXPECT_EQ(sequence.GetSystembusDevice(), u"17");
  ASSERT_EQ(sequence.Send(u"906C00007280" u"00000000"), 0);
  EXPECT_EQ(sequence.GetSystembusOwn(), u"01");
  EXPECT_EQ(target.Requests(), (std::vector<std::string>{"906C010072800000" "0000", "906C011772800000" "0000"}));
  EXPECT_EQ(pelktest::Narrow(Answer()), "D06C1701" "728000000017");
}

TEST_F(PelkSequenceTest, FaultsOfTheLineAndTheirCodes) {
  struct Case {
    LineFault fault;
    std::int32_t result;
    const char* what;
  };
  const Case cases[] = {
      {LineFault::None, 0, "no fault"},
      {LineFault::NoAck, PELK_NO_RECEIPT, "no answer to the enquiry"},
      {LineFault::Nak, PELK_NOT_ACKNOWLEDGED, "frame refused with NAK"},
      {LineFault::NoReceipt, PELK_NO_RECEIPT, "silence after the frame"},
      {LineFault::LateEnq, 0, "ACK, ENQ after a pause"},
      {LineFault::NoAnswer, PELK_NO_DATA, "no answer frame"},
      {LineFault::WrongLrc, 0, "answer with a wrong check byte"},
      {LineFault::BadStart, PELK_BAD_START_SIGN, "answer without SOH"},
      {LineFault::NoEnd, PELK_BAD_END_SIGN, "answer without ETX"},
      {LineFault::ShortAnswer, PELK_EXCEPTION, "answer of three characters"},
  };
  for (const Case& c : cases) {
    target.SetFault(c.fault, 1);
    EXPECT_EQ(sequence.Send(u"9077000001" u"0C0000"), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(pelktest::Narrow(Answer()), "D0770101010C0008") << c.what;
      EXPECT_TRUE(sequence.IsPortOpen()) << c.what;
      continue;
    }
    // A failed exchange closes the port; the next one fails until it is opened again.
    EXPECT_FALSE(sequence.IsPortOpen()) << c.what;
    EXPECT_EQ(sequence.Send(u"9077000001" u"0C0000"), PELK_PORT_CLOSED) << c.what;
    ASSERT_EQ(sequence.Init(u"\\\\.\\COM3", nullptr), 0) << c.what;
  }
}

TEST_F(PelkSequenceTest, ShortAnswerIsAcknowledgedAndKeepsTheAddress) {
  target.SetFault(LineFault::ShortAnswer, 1);
  EXPECT_EQ(sequence.Send(u"9077000001" u"0C0000"), PELK_EXCEPTION);
  ASSERT_TRUE(testkit::WaitUntil([&] {
    auto t = target.Transcript();
    return !t.empty() && t.back() == LineEntry{true, ACK};
  }));
  EXPECT_EQ(sequence.GetSystembusDevice(), u"00");
  EXPECT_TRUE(log.Has("nsKelvPelkDriver::CSequence::ReceivingData"));
}

TEST_F(PelkSequenceTest, BadRequests) {
  // No request: the line is not touched and the port stays open.
  EXPECT_EQ(sequence.Send(nullptr), PELK_NULL_ARGUMENT);
  EXPECT_TRUE(sequence.IsPortOpen());
  // Shorter than its header: nothing but the enquiry went out.
  EXPECT_EQ(sequence.Send(u"905"), PELK_EXCEPTION);
  EXPECT_TRUE(target.Requests().empty());
}

}  // namespace

namespace {

// A device that has said everything before the PC asks: the bytes wait on the line,
// and each read of the exchange takes what it asks for.
TEST(PelkSequenceGrants, WhatCountsAsAGrant) {
  platform::TestRoot root;
  pelktest::CapturedLog log;
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.valid() && pty.map_as(4));
  const std::string ackEnq = "\x06\x06\x05";  // grant of the ENQ, then of the frame
  struct Case {
    std::string device;
    std::int32_t result;
    const char* what;
  };
  const Case cases[] = {
      {"", PELK_NO_RECEIPT, "nothing"},
      {"X", PELK_NOT_ACKNOWLEDGED, "a letter for the ENQ"},
      {std::string(1, '\0'), PELK_NOT_ACKNOWLEDGED, "a zero byte for the ENQ"},
      {"\x15", PELK_NOT_ACKNOWLEDGED, "NAK for the ENQ"},
      {"\x06", PELK_NO_RECEIPT, "nothing for the frame"},
      {"\x06\x15", PELK_NOT_ACKNOWLEDGED, "NAK for the frame"},
      {"\x06\x06\x06", PELK_NOT_ACKNOWLEDGED, "ACK ACK for the frame"},
      {"\x06\x06", PELK_NOT_ACKNOWLEDGED, "ACK alone, no ENQ after it"},
      {ackEnq, PELK_NO_DATA, "no answer"},
      {ackEnq + Frame("D0770201010C0008"), 0, "a whole exchange"},
  };
  for (const Case& c : cases) {
    CSequence sequence;
    ASSERT_EQ(sequence.Init(u"\\\\.\\COM4", nullptr), 0) << c.what;
    if (!c.device.empty()) {
      ASSERT_TRUE(pty.write(c.device)) << c.what;
    }
    EXPECT_EQ(sequence.Send(u"9077000001" u"0C0000"), c.result) << c.what;
    EXPECT_EQ(sequence.IsPortOpen(), c.result == 0) << c.what;
    EXPECT_EQ(sequence.GetSystembusDevice(), c.result == 0 ? u"02" : u"00") << c.what;
    pty.read_until_quiet(20);
  }
}

}  // namespace

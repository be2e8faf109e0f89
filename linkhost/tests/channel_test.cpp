// Tests of a device's request channels: taking and releasing the channel, the
// repetitions of a request the device answers as busy (with their pauses, on the
// injectable clock), the alive acknowledgement before a repetition, and the owner
// of a request.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "scripted_device.h"
#include "channel/tavo_channel.h"
#include "tavo_tel.h"
#include "tavo_tel_codes.h"

namespace {

// Plays a scripted device against a CTavoChannel: Send takes the channel for an owner and puts the
// request on the link, the responder feeds in answers as the device would, and Receive reads them,
// repeating the request when the answer says busy. A final response, an abort, a release, a failed
// send or used-up repetitions give the channel back, and the next request can then take it. Tests
// that measure pauses install a TestClock first; the one that measures the wait for a held channel
// runs on real time.
constexpr WORD kRead = 0x7601;
// A read is answered with the request's own code while further parts follow and with 0x7600 for
// the last one, so 0x7601, 0x7601, 0x7600 must give the more flags 1, 1, 0.
constexpr WORD kReadPart = 0x7601;
constexpr WORD kReadEnd = 0x7600;

using Fill = std::function<void(CTavoTel&)>;

// The filler captures by value because it runs after this function has returned.
Fill Word(WORD code, WORD value = 0) {
  return [=](CTavoTel& t) { t.PutWCom(code, value); };
}
// A 0x4600 answer with quit code `quit` to request `request`, optionally naming the
// command 0x4105 that blocked it.
Fill Quit(SHORT quit, WORD request, WORD blocked = 0) {
  return [=](CTavoTel& t) {
    t.PutVComBegin(0x4600);
    // The cast keeps the bit pattern: a quit code of -1 would go out as 0xFFFF.
    t.PutWCom(0x4101, static_cast<WORD>(quit));
    t.PutWCom(0x4102, request);
    if (blocked) t.PutWCom(0x4105, blocked);
    t.PutVComEnd();
  };
}

// Send takes the telegram over, even when it refuses or fails, so the tests build a new one for
// each Send and free only those that Receive hands out.
CTavoTel* Request(ScriptedDevice& device, WORD command, WORD addressWord = 0) {
  CTavoTel* tel = device.CreateTel(addressWord, 200);
  tel->PutWCom(command, 0);
  return tel;
}

class ChannelTest : public ReceivePathTest {};

TEST_F(ChannelTest, NamesFollowTheDeviceAndTheChannelLabel) {
  ScriptedDevice device("Dev1");
  EXPECT_STREQ(device.GetChannel(0)->GetName(), "TavoChannel(Dev1, Remote)");
  EXPECT_STREQ(device.GetChannel(1)->GetName(), "TavoChannel(Dev1, DB)");
  EXPECT_STREQ(device.GetChannel(2)->GetName(), "TavoChannel(Dev1, MC)");
  EXPECT_STREQ(device.GetChannel(3)->GetName(), "TavoChannel(Dev1, Version)");
  EXPECT_STREQ(device.GetChannel(4)->GetName(), "TavoChannel(Dev1, Service)");
  EXPECT_STREQ(CTavoChannel::Label(5), "Unknown");
}

TEST_F(ChannelTest, RequestIsFramedAndItsPartsArriveWithTheMoreFlag) {
  ScriptedDevice device("Dev1", 7);
  device.StartThreads(false);
  device.SetResponder([](ScriptedDevice& d, const SentTel&) {
    d.Receive(Word(kReadPart));
    d.Receive(Word(kReadPart));
    d.Receive(Word(kReadEnd));
  });
  CTavoChannel& channel = *device.GetChannel(0);
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE), 0);
  const auto sent = device.Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ownAddress, kPcAddress);
  EXPECT_EQ(sent[0].linkAddress, 7);

  std::vector<int> mores;
  for (int i = 0; i < 3; ++i) {
    CTavoTel* tel = nullptr;
    BOOL more = FALSE;
    ASSERT_EQ(channel.Receive(&tel, &more, 5000), 0);
    EXPECT_EQ(tel->addressWord & TAVO_MORE_FLAG, 0) << "the more bit is taken out";
    mores.push_back(more);
    device.FreeTel(tel);
  }
  EXPECT_EQ(mores, (std::vector<int>{1, 1, 0}));
  EXPECT_FALSE(channel.IsPendingFor(nullptr)) << "the final response releases the channel";
  // The final response has already released the channel, so Abort answers 1 and must not release
  // it again; a second release would show in the log.
  EXPECT_EQ(channel.Abort(), 1);
  EXPECT_EQ(Count(Log(), "multiple Release() called!"), 0u);
}

// Three busy answers cause three repetitions, the first after 502 ticks and each later one after a
// pause 500 longer, so four telegrams go out in all. The exact differences can be checked because
// the TestClock stands in for real time.
TEST_F(ChannelTest, BusyDeviceGetsTheRequestRepeatedWithGrowingPauses) {
  testkit::TestClock clock;
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  std::atomic<int> requests{0};
  device.SetResponder([&](ScriptedDevice& d, const SentTel& sent) {
    if (sent.command != kRead) return;
    d.Receive(++requests <= 3 ? Quit(NETQUIT_REM_OCC, kRead) : Word(kReadEnd));
  });
  CTavoChannel& channel = *device.GetChannel(0);
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE), 0);
  CTavoTel* tel = nullptr;
  // Starts as TRUE so that the check for FALSE below also proves that Receive wrote the flag.
  BOOL more = TRUE;
  ASSERT_EQ(channel.Receive(&tel, &more, 5000), 0);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), kReadEnd) << "the fourth answer is handed out";
  EXPECT_FALSE(more);
  device.FreeTel(tel);

  const auto sent = device.Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1].tick - sent[0].tick, 502u);
  EXPECT_EQ(sent[2].tick - sent[1].tick, 1002u);
  EXPECT_EQ(sent[3].tick - sent[2].tick, 1502u);
  for (const SentTel& s : sent) EXPECT_EQ(s.bytes, sent[0].bytes) << "the same request again";
  EXPECT_EQ(Count(Log(), "CTavoChannel::CheckForRetransmission(TavoChannel(Dev1, Remote)): Tavo interpreter "
                         "occupied: LGV_QUIT(NETQUIT_REM_OCC): retransmit request"),
            3u);
}

struct RetryCase {
  const char* name;
  SHORT quit;
  int maxRetry;
  bool retransmitPrevNetEti;
  // Counts the first send too: with maxRetry 2 and a device that stays busy it is 1 + 2 = 3.
  size_t expectedSends;
  WORD expectedResult;  // of Receive
};

class ChannelRetryTest : public ChannelTest, public ::testing::WithParamInterface<RetryCase> {};

// Repetition depends on the quit code, on maxRetry and, for NETQUIT_ABL_PREVIOUS_NET_ETI, on the
// flag. Used-up repetitions end differently from none allowed: maxRetry 2 gives result 1 after the
// third send, while maxRetry 0 hands out the first quit with result 0.
TEST_P(ChannelRetryTest, QuitCodeDecidesOnRepetition) {
  const RetryCase& c = GetParam();
  testkit::TestClock clock;
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  device.SetResponder([&](ScriptedDevice& d, const SentTel&) { d.Receive(Quit(c.quit, kRead)); });
  CTavoChannel& channel = *device.GetChannel(0);
  channel.SetRetryParameters(c.maxRetry, 500, c.retransmitPrevNetEti);
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE), 0);
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  EXPECT_EQ(channel.Receive(&tel, &more, 5000), c.expectedResult);
  if (tel) {
    EXPECT_EQ(ScriptedDevice::TelCommand(tel), 0x4600) << "the quit answer itself is the response";
    device.FreeTel(tel);
  }
  EXPECT_EQ(device.Sent().size(), c.expectedSends);
  EXPECT_FALSE(channel.IsPendingFor(nullptr));
  // The channel is free again: a new request takes it at once.
  device.SetResponder(nullptr);
  // With an acquire time-out of 0 this would get 115 at once if the token had not come back.
  EXPECT_EQ(channel.Send(Request(device, kRead), 0), 0);
  EXPECT_EQ(channel.Abort(), 0);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelRetryTest,
    ::testing::Values(RetryCase{"OccupiedUntilRetriesUsedUp", NETQUIT_REM_OCC, 2, true, 3, 1},
                      RetryCase{"PreviousTelegramRepeated", NETQUIT_ABL_PREVIOUS_NET_ETI, 1, true, 2, 1},
                      RetryCase{"PreviousTelegramNotRepeatedWhenOff", NETQUIT_ABL_PREVIOUS_NET_ETI, 5, false, 1, 0},
                      RetryCase{"OtherQuitHandedOut", 17, 5, true, 1, 0},
                      RetryCase{"NoRepetitionWithMaxRetryZero", NETQUIT_REM_OCC, 0, true, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The quit names the alive command in 0x4105, and the channel acknowledges that command before it
// repeats the request. The link therefore sees the request, 0x4100 and the request again.
TEST_F(ChannelTest, AliveAcknowledgementGoesOutOnceBeforeTheRepetition) {
  testkit::TestClock clock;
  ScriptedDevice device("Dev1", 7);
  device.StartThreads(false);
  std::atomic<int> requests{0};
  device.SetResponder([&](ScriptedDevice& d, const SentTel& sent) {
    // The acknowledgement passes through the responder as well; without this check it would count
    // as the second request and draw a read answer of its own.
    if (sent.command != kRead) return;
    d.Receive(++requests == 1 ? Quit(NETQUIT_REM_OCC, kRead, TAVO_CMD_ALIVE) : Word(kReadEnd));
  });
  CTavoChannel& channel = *device.GetChannel(0);
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE), 0);
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  ASSERT_EQ(channel.Receive(&tel, &more, 5000), 0);
  device.FreeTel(tel);

  const auto sent = device.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].command, kRead);
  EXPECT_EQ(sent[1].command, 0x4100);
  EXPECT_EQ(sent[1].addressWord, 1);
  EXPECT_EQ(sent[1].ownAddress, kPcAddress);
  EXPECT_EQ(sent[1].linkAddress, 7);
  ASSERT_EQ(sent[1].bytes.size(), 8u);
  EXPECT_EQ(std::vector<BYTE>(sent[1].bytes.begin() + 4, sent[1].bytes.end()),
            (std::vector<BYTE>{0x41, 0x00, 0xA2, 0x00}));
  EXPECT_EQ(sent[2].command, kRead);
  EXPECT_EQ(sent[1].tick, sent[0].tick) << "the acknowledgement goes before the pause";
  EXPECT_EQ(Count(Log(), "send missing ack for XCL_ALIVE before retransmitting request"), 1u);
}

TEST_F(ChannelTest, SecondSenderWaitsItsAcquireTimeoutAndGets115) {
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  CTavoChannel& channel = *device.GetChannel(0);
  // The addresses of the two local ints serve as owners; their values play no part.
  int first = 0;
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE, &first), 0);

  int second = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.Send(Request(device, kRead), 300, &second), 115);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(device.Sent().size(), 1u) << "the refused request never reaches the link";
  EXPECT_EQ(Count(Log(), "TavoChannel(Dev1, Remote) already aquired : return 115"), 1u);

  // The first request is untouched: its answer still reaches its owner.
  EXPECT_TRUE(channel.IsPendingFor(&first));
  device.Receive(Word(kReadEnd));
  CTavoTel* tel = nullptr;
  BOOL more = TRUE;
  // The answer has been fed in by now, but a read under another owner answers 1 and must leave the
  // telegram for the read below.
  EXPECT_EQ(channel.Receive(&tel, &more, 0, &second), 1) << "not the second sender's request";
  ASSERT_EQ(channel.Receive(&tel, &more, 5000, &first), 0);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), kReadEnd);
  device.FreeTel(tel);
}

// Abort answers 0 for the owner whose request is pending. On a free channel, or for another owner,
// it answers 1 and changes nothing.
TEST_F(ChannelTest, AbortTouchesOnlyTheOwnersRequest) {
  ScriptedDevice device("Dev1");
  CTavoChannel& channel = *device.GetChannel(0);
  EXPECT_EQ(channel.Abort(), 1) << "free channel";
  int owner = 0;
  int other = 0;
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE, &owner), 0);
  EXPECT_EQ(channel.Abort(&other), 1);
  EXPECT_TRUE(channel.IsPendingFor(&owner));
  EXPECT_EQ(channel.Abort(&owner), 0);
  EXPECT_FALSE(channel.IsPendingFor(&owner));
  EXPECT_EQ(channel.Send(Request(device, kRead), 0), 0) << "the token is back";
  EXPECT_EQ(channel.Abort(), 0);
  EXPECT_EQ(Count(Log(), "multiple Release() called!"), 0u);
}

TEST_F(ChannelTest, CancelledReceiveReturnsAtOnceAndLeavesTheRequestPending) {
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  CTavoChannel& channel = *device.GetChannel(0);
  int owner = 0;
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE, &owner), 0);
  // The event must be signalled from the start, as nothing sets it later and the read below has no
  // time limit.
  platform::Event cancel(true, true);
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  // Without the cancel this read would wait for ever: no answer comes.
  EXPECT_EQ(channel.Receive(&tel, &more, INFINITE, &owner, &cancel), 1);
  EXPECT_EQ(tel, nullptr);
  EXPECT_TRUE(channel.IsPendingFor(&owner)) << "a cancelled read gives nothing up";
  // The answer that comes later still reaches the owner.
  device.Receive(Word(kReadEnd));
  ASSERT_EQ(channel.Receive(&tel, &more, 5000, &owner), 0);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), kReadEnd);
  device.FreeTel(tel);
  EXPECT_FALSE(channel.IsPendingFor(&owner));
}

// A Release with no request behind it is logged but must not add a token. With two tokens both
// sends that follow would succeed, instead of the second one getting 115.
TEST_F(ChannelTest, SecondReleaseIsReportedAndLeavesOneToken) {
  ScriptedDevice device("Dev1");
  CTavoChannel& channel = *device.GetChannel(0);
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE), 0);
  channel.Release();
  channel.Release();
  EXPECT_EQ(Count(Log(), "CTavoChannel::Release(TavoChannel(Dev1, Remote)): multiple Release() called!"), 1u);
  ASSERT_EQ(channel.Send(Request(device, kRead), 0), 0);
  EXPECT_EQ(channel.Send(Request(device, kRead), 0), 115) << "only one token";
  channel.Release();
}

// Send passes the link's result 105 on and gives the channel up itself, since the caller has no
// response to wait for that would release it.
TEST_F(ChannelTest, FailedSendReleasesTheChannelAndFreesTheTelegram) {
  ScriptedDevice device("Dev1");
  device.SetSendResult(105);
  CTavoChannel& channel = *device.GetChannel(0);
  EXPECT_EQ(channel.Send(Request(device, kRead), INFINITE), 105);
  EXPECT_FALSE(channel.IsPendingFor(nullptr));
  device.SetSendResult(0);
  EXPECT_EQ(channel.Send(Request(device, kRead), 0), 0);
  channel.Release();
}

// After the abort the channel can be taken at once, while parts of the old request may still
// arrive. Receive must pass over the late 0x7601 and return 0x6600; the second request uses a
// different command so that the two can be told apart.
TEST_F(ChannelTest, ResponseAfterGiveUpIsNotHandedToTheNextRequest) {
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  CTavoChannel& channel = *device.GetChannel(0);
  int first = 0;
  int second = 0;
  ASSERT_EQ(channel.Send(Request(device, kRead), INFINITE, &first), 0);
  EXPECT_EQ(channel.Abort(&first), 0);
  ASSERT_EQ(channel.Send(Request(device, 0x6600), INFINITE, &second), 0);
  // A late part of the first request, then the second request's own answer.
  device.Receive(Word(kReadPart));
  device.Receive(Word(0x6600));
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  ASSERT_EQ(channel.Receive(&tel, &more, 5000, &second), 0);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), 0x6600);
  device.FreeTel(tel);
}

// Before its first 0x5605, channel 1 sends 0x0103 by itself and sets up the rules by which it
// accepts responses. The second request finds them in place, so two database requests cause three
// sends and not four.
TEST_F(ChannelTest, FirstDatabaseRequestAsksForTheTableLayoutFirst) {
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  device.SetResponder([](ScriptedDevice& d, const SentTel& sent) {
    if (sent.command == 0x0103) d.Receive(Word(0x0103, 0));
    if (sent.command == 0x5605) d.Receive(Word(0x5600));
  });
  auto dbRequest = [&] {
    CTavoTel* tel = device.CreateTel(0, 200);
    tel->PutVComBegin(0x5605);
    tel->PutWCom(0x5101, 3);
    tel->PutVComEnd();
    return tel;
  };
  CTavoChannel& channel = *device.GetChannel(1);
  ASSERT_EQ(channel.Send(dbRequest(), INFINITE), 0);
  CTavoTel* tel = nullptr;
  BOOL more = TRUE;
  ASSERT_EQ(channel.Receive(&tel, &more, 5000), 0);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), 0x5600) << "accepted by the table's rule";
  EXPECT_FALSE(more);
  device.FreeTel(tel);
  EXPECT_EQ(channel.Rules().Size(), 18u);
  EXPECT_EQ(device.GetChannel(0)->Abort(), 1) << "the probe left channel 0 free";

  // The rules are built once.
  ASSERT_EQ(channel.Send(dbRequest(), INFINITE), 0);
  ASSERT_EQ(channel.Receive(&tel, &more, 5000), 0);
  device.FreeTel(tel);
  std::vector<WORD> commands;
  for (const SentTel& s : device.Sent()) commands.push_back(s.command);
  EXPECT_EQ(commands, (std::vector<WORD>{0x0103, 0x5605, 0x5605}));
}

}  // namespace

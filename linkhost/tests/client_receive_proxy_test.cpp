// Tests of a client's view of a device: its receive slots read their channel's
// responses for their own client only, never lose a wake-up, stop reading a
// request the channel gave up, and end promptly when the client closes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "testkit/wait.h"
#include "scripted_device.h"
#include "channel/tavo_channel.h"
#include "channel/tavo_client_receive_proxy.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

constexpr WORD kRead = 0x7601;
constexpr WORD kReadEnd = 0x7600;

std::function<void(CTavoTel&)> Word(WORD code, WORD value = 0) {
  return [=](CTavoTel& t) { t.PutWCom(code, value); };
}

CTavoTel* Request(ScriptedDevice& device, WORD command) {
  CTavoTel* tel = device.CreateTel(0, 200);
  tel->PutWCom(command, 0);
  return tel;
}

const char* Client(const char* name) { return TavoNameMgrCreate()->AddName(name); }

// The next response of the slot: its command and more flag, or the result.
struct Taken {
  WORD result = 0;
  WORD command = 0;
  BOOL more = FALSE;
};
Taken Take(CTavoClientReceiveProxy& proxy, LONG slot, DWORD timeoutMs) {
  Taken taken;
  CTavoTel* tel = nullptr;
  taken.result = proxy.ReceiveResponse(slot, &tel, &taken.more, timeoutMs);
  if (tel) {
    taken.command = ScriptedDevice::TelCommand(tel);
    EXPECT_EQ(tel->addressWord & TAVO_MORE_FLAG, 0);
    FreeTel(tel);
  }
  return taken;
}

class ClientReceiveProxyTest : public ReceivePathTest {};

TEST_F(ClientReceiveProxyTest, ReadInThreePartsGivesMoreMoreFinalThenNothing) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.SetResponder([](ScriptedDevice& d, const SentTel&) {
    d.Receive(Word(kRead));
    d.Receive(Word(kRead));
    d.Receive(Word(kReadEnd));
  });
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  ASSERT_TRUE(proxy.AllSlotsRunning());
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  EXPECT_EQ(handle, 0);

  std::vector<int> mores;
  for (int i = 0; i < 3; ++i) {
    const Taken taken = Take(proxy, handle, 5000);
    ASSERT_EQ(taken.result, 0);
    mores.push_back(taken.more);
  }
  EXPECT_EQ(mores, (std::vector<int>{1, 1, 0}));
  // Nothing further on the slot (the server's handle map turns this into 155).
  EXPECT_EQ(Take(proxy, handle, 300).result, 104);
  EXPECT_FALSE(device.GetChannel(0)->IsPendingFor(&proxy));
}

TEST_F(ClientReceiveProxyTest, ResponsesCarryTheClientNameAndAreLoggedOnTheWay) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.SetResponder([](ScriptedDevice& d, const SentTel&) { d.Receive(Word(kReadEnd)); });
  const char* client = Client("spoolgate");
  CTavoClientReceiveProxy proxy(client, &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  CTavoTel* tel = nullptr;
  BOOL more = TRUE;
  ASSERT_EQ(proxy.ReceiveResponse(handle, &tel, &more, 5000), 0);
  EXPECT_STREQ(tel->clientName, "spoolgate");
  EXPECT_STREQ(tel->deviceName, "Dev1");
  FreeTel(tel);
  const std::string log = Log();
  EXPECT_EQ(Count(log, "CTavoClientReceiveProxy::ReceiveResponse ok"), 1u);
}

TEST_F(ClientReceiveProxyTest, AbortOutsideTheSlotsAndOfAnIdleSlot) {
  ScriptedDevice device("Dev1");
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  EXPECT_EQ(proxy.Abort(5), 152);
  EXPECT_EQ(proxy.Abort(-1), 152);
  EXPECT_EQ(proxy.ReceiveResponse(5, nullptr, nullptr, 0), 152);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(proxy.Abort(0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Take(proxy, 0, 0).result, 104);
}

TEST_F(ClientReceiveProxyTest, AbortEndsTheOwnRequestAndFreesWhatWaits) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.SetResponder([](ScriptedDevice& d, const SentTel&) { d.Receive(Word(kRead)); });  // one part, no end
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  ASSERT_TRUE(device.WaitForSent(1));
  EXPECT_EQ(proxy.Abort(handle), 0);
  EXPECT_EQ(Take(proxy, handle, 0).result, 104) << "the queued part went with the abort";
  EXPECT_EQ(proxy.Abort(handle), 1);
}

TEST_F(ClientReceiveProxyTest, SecondClientGets115AndTheFirstRequestIsUntouched) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  CTavoClientReceiveProxy first(Client("first"), &device);
  CTavoClientReceiveProxy second(Client("second"), &device);
  LONG handle = -1;
  ASSERT_EQ(first.SendRequest(&handle, Request(device, kRead), INFINITE), 0);

  LONG refused = -1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.SendRequest(&refused, Request(device, kRead), 300), 115);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(device.Sent().size(), 1u);

  device.Receive(Word(kReadEnd));
  const Taken taken = Take(first, handle, 5000);
  EXPECT_EQ(taken.result, 0);
  EXPECT_EQ(taken.command, kReadEnd);
  EXPECT_EQ(Take(second, 0, 200).result, 104);
}

TEST_F(ClientReceiveProxyTest, GivenUpRequestLeavesTheNextClientItsOwnResponses) {
  testkit::TestClock clock;  // the pause before the repetition takes no real time
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.GetChannel(0)->SetRetryParameters(1, 500, true);
  CTavoClientReceiveProxy first(Client("first"), &device);
  CTavoClientReceiveProxy second(Client("second"), &device);

  // The device is busy: with one repetition allowed the channel gives the request
  // up right after repeating it (the repetition stays unanswered).
  std::atomic<int> sends{0};
  device.SetResponder([&](ScriptedDevice& d, const SentTel&) {
    if (++sends > 1) return;
    d.Receive([](CTavoTel& t) {
      t.PutVComBegin(0x4600);
      t.PutWCom(0x4101, static_cast<WORD>(NETQUIT_REM_OCC));
      t.PutWCom(0x4102, kRead);
      t.PutVComEnd();
    });
  });
  LONG handle = -1;
  ASSERT_EQ(first.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  ASSERT_TRUE(device.WaitForSent(2));

  // The channel is free again for the second client; its request stays pending.
  device.SetResponder(nullptr);
  LONG secondHandle = -1;
  ASSERT_EQ(second.SendRequest(&secondHandle, Request(device, kRead), 5000), 0);
  ASSERT_EQ(secondHandle, handle);

  // The first client sees nothing and its abort leaves the second request alone.
  EXPECT_EQ(Take(first, handle, 300).result, 104);
  EXPECT_EQ(first.Abort(handle), 1);
  EXPECT_TRUE(device.GetChannel(0)->IsPendingFor(&second));

  // Every part of the second request goes to the second client, none to the first.
  device.Receive(Word(kRead));
  device.Receive(Word(kReadEnd));
  const Taken part = Take(second, secondHandle, 5000);
  const Taken end = Take(second, secondHandle, 5000);
  EXPECT_EQ(part.result, 0);
  EXPECT_TRUE(part.more);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(end.command, kReadEnd);
  EXPECT_FALSE(end.more);
  EXPECT_EQ(Take(first, handle, 300).result, 104);
}

// Responses go into the slot as they come: a final one that the client never asks
// for frees the channel all the same, and the next client's request finds it free.
TEST_F(ClientReceiveProxyTest, FinalResponseNobodyAsksForFreesTheChannel) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.SetResponder([](ScriptedDevice& d, const SentTel&) {
    d.Receive(Word(kRead));
    d.Receive(Word(kReadEnd));
  });
  CTavoClientReceiveProxy first(Client("first"), &device);
  CTavoClientReceiveProxy second(Client("second"), &device);
  LONG handle = -1;
  ASSERT_EQ(first.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  ASSERT_TRUE(testkit::WaitUntil([&] { return !device.GetChannel(0)->IsPendingFor(&first); }));
  LONG next = -1;
  ASSERT_EQ(second.SendRequest(&next, Request(device, kRead), 0), 0);
  // The first client's parts wait in its slot, in order; the second's in its own.
  EXPECT_TRUE(Take(first, handle, 5000).more);
  const Taken end = Take(first, handle, 5000);
  EXPECT_EQ(end.command, kReadEnd);
  EXPECT_FALSE(end.more);
  EXPECT_EQ(Take(second, next, 5000).command, kRead);
  EXPECT_EQ(Take(second, next, 5000).command, kReadEnd);
}

// A busy answer is read by the slot's thread, which repeats the request; the parts
// of the answer to the repetition follow it into the slot in the order they came.
TEST_F(ClientReceiveProxyTest, BusyAnswerIsRepeatedAndTheAnswerFollowsInOrder) {
  testkit::TestClock clock;  // the pause before the repetition takes no real time
  ScriptedDevice device("Dev1");
  device.StartThreads();
  std::atomic<int> sends{0};
  device.SetResponder([&](ScriptedDevice& d, const SentTel&) {
    if (++sends == 1) {
      d.Receive([](CTavoTel& t) {
        t.PutVComBegin(0x4600);
        t.PutWCom(0x4101, static_cast<WORD>(NETQUIT_REM_OCC));
        t.PutWCom(0x4102, kRead);
        t.PutVComEnd();
      });
      return;
    }
    for (int part = 0; part < 3; ++part) d.Receive(Word(kRead));
    d.Receive(Word(kReadEnd));
  });
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  for (int part = 0; part < 3; ++part) {
    const Taken taken = Take(proxy, handle, 5000);
    EXPECT_EQ(taken.result, 0);
    EXPECT_EQ(taken.command, kRead);
    EXPECT_TRUE(taken.more);
  }
  const Taken end = Take(proxy, handle, 5000);
  EXPECT_EQ(end.command, kReadEnd);
  EXPECT_FALSE(end.more);
  EXPECT_EQ(sends.load(), 2);
  EXPECT_FALSE(device.GetChannel(0)->IsPendingFor(&proxy));
}

TEST_F(ClientReceiveProxyTest, QuickNextRequestNeverLosesItsWakeUp) {
  ScriptedDevice device("Dev1");
  device.StartThreads(false);
  device.SetResponder([](ScriptedDevice& d, const SentTel&) { d.Receive(Word(kReadEnd)); });
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  for (int i = 0; i < 500; ++i) {
    LONG handle = -1;
    ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), 5000), 0) << "request " << i;
    ASSERT_EQ(Take(proxy, handle, 5000).result, 0) << "request " << i;
  }
}

TEST_F(ClientReceiveProxyTest, CloseWhileASlotReadsEndsPromptlyAndLeaksNothing) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  device.SetResponder([](ScriptedDevice& d, const SentTel&) { d.Receive(Word(kRead)); });
  auto proxy = std::make_unique<CTavoClientReceiveProxy>(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy->SendRequest(&handle, Request(device, kRead), INFINITE), 0);
  ASSERT_TRUE(device.WaitForSent(1));

  const auto start = std::chrono::steady_clock::now();
  proxy.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Nobody reads the request any more: the channel is free for the next client.
  CTavoClientReceiveProxy next(Client("next"), &device);
  device.SetResponder(nullptr);
  EXPECT_EQ(next.SendRequest(&handle, Request(device, kRead), 0), 0);
  EXPECT_EQ(next.Abort(handle), 0);
}

}  // namespace

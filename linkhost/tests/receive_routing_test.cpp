// Tests of the road a received telegram takes: the recipient check, the bridge
// fan-out, the alive thread with and without acknowledgement, the trace, and the
// receive-queue manager for what no request wanted.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "scripted_device.h"
#include "channel/channel_select.h"
#include "channel/tavo_client_receive_proxy.h"
#include "device/tavo_receive_queue_mgr.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_queue.h"
#include "tavo_tel_codes.h"
#include "testkit/wait.h"

namespace {

constexpr WORD kRead = 0x7601;
constexpr WORD kReadEnd = 0x7600;
constexpr const char* kSpontaneous =
    "CTavoReceiveQueueMgr::ForwardReceivedTel() no receive channel for spontaneous telegramm";

std::function<void(CTavoTel&)> Word(WORD code, WORD value = 0) {
  return [=](CTavoTel& t) { t.PutWCom(code, value); };
}

CTavoTel* Request(ScriptedDevice& device, WORD command) {
  CTavoTel* tel = device.CreateTel(0, 200);
  tel->PutWCom(command, 0);
  return tel;
}

const char* Client(const char* name) { return TavoNameMgrCreate()->AddName(name); }

WORD TakeCommand(CTavoClientReceiveProxy& proxy, LONG slot, DWORD timeoutMs, WORD* result) {
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  *result = proxy.ReceiveResponse(slot, &tel, &more, timeoutMs);
  const WORD command = tel ? ScriptedDevice::TelCommand(tel) : 0;
  FreeTel(tel);
  return command;
}

class ReceiveRoutingTest : public ReceivePathTest {};

TEST_F(ReceiveRoutingTest, TelegramForAnotherPcIsLoggedAndDropped) {
  ScriptedDevice device("Dev1", 7);
  device.StartThreads();
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, kRead), INFINITE), 0);

  device.Receive(Word(kReadEnd), 7, 9);
  ASSERT_TRUE(WaitForLog("CTavoDevice::DispatchReceivedTel(Dev1): PC is not recipient of this message! Telegram:"));
  EXPECT_TRUE(WaitForLog("Device Dev1, Queue unknown: ")) << "the telegram entry";
  WORD result = 0;
  TakeCommand(proxy, handle, 300, &result);
  EXPECT_EQ(result, 104);
  EXPECT_TRUE(device.Traced().empty());
  EXPECT_TRUE(device.GetChannel(0)->IsPendingFor(&proxy));
}

TEST_F(ReceiveRoutingTest, UnsolicitedTelegramIsLoggedAndFreed) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  const size_t before = TavoTelMgrGet()->GetCount();
  device.Receive([](CTavoTel& t) {
    t.PutVComBegin(0x4600);
    t.PutWCom(0x4101, 0);
    t.PutVComEnd();
  });
  ASSERT_TRUE(WaitForLog(kSpontaneous));
  // The entry is written before the telegram goes back to the pool.
  EXPECT_TRUE(testkit::WaitUntil([&] { return TavoTelMgrGet()->GetCount() == before; }));
  EXPECT_EQ(TavoTelMgrGet()->GetCount(), before);
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{0x4600}));
}

TEST_F(ReceiveRoutingTest, BridgeMasterRoutesToTheOpenClientUnderItsLock) {
  ScriptedDevice master("Master", 3);
  master.SetBridge(true);
  master.StartThreads();
  ScriptedDevice client("Client5", 5);
  master.SetBridgeClient(5, &client);

  // While the client routes the telegram, the master's device lock is held, so a
  // close of the client (which clears its entry under that lock) has to wait.
  std::atomic<int> lockFree{-1};
  client.SetTraceHook([&](CTavoTel*) {
    lockFree = std::async(std::launch::async, [&] {
                 if (!master.DeviceLock().TryEnter()) return 0;
                 master.DeviceLock().Leave();
                 return 1;
               }).get();
  });

  CTavoClientReceiveProxy proxy(Client("spoolgate"), &client);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(client, kRead), INFINITE), 0);
  master.Receive(Word(kReadEnd), 5);
  WORD result = 1;
  EXPECT_EQ(TakeCommand(proxy, handle, 5000, &result), kReadEnd);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lockFree, 0);
  EXPECT_TRUE(master.Traced().empty()) << "traced by the client it belongs to";
  EXPECT_EQ(client.Traced(), (std::vector<WORD>{kReadEnd}));

  master.Receive(Word(kReadEnd), 6);
  EXPECT_TRUE(WaitForLog("CTavoDevice::DispatchReceivedTel(Master): bridge client device not present! Telegram:"));

  // The master's own address is the master's own telegram.
  master.Receive(Word(kReadEnd), 3);
  EXPECT_TRUE(WaitForLog(kSpontaneous));
  EXPECT_EQ(master.Traced(), (std::vector<WORD>{kReadEnd}));
  master.StopThreads();
  master.SetBridgeClient(5, nullptr);
}

TEST_F(ReceiveRoutingTest, AliveMessageIsAcknowledgedAndSeenByNoClient) {
  ScriptedDevice device("Dev1", 7);
  device.SetAutoAck(true);
  device.StartThreads();
  ASSERT_TRUE(device.GetAliveThread()->GetAcknowledgeFlag());
  // A client waiting on channel 0 for a request of the same command.
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, TAVO_CMD_ALIVE), INFINITE), 0);

  device.Receive(Word(TAVO_CMD_ALIVE));
  ASSERT_TRUE(device.WaitForSent(2));
  const SentTel ack = device.Sent()[1];
  EXPECT_EQ(ack.command, 0x4100);
  EXPECT_EQ(ack.addressWord, 1);
  EXPECT_EQ(ack.ownAddress, kPcAddress);
  EXPECT_EQ(ack.linkAddress, 7);
  ASSERT_EQ(ack.bytes.size(), 8u);
  EXPECT_EQ(ack.bytes[6], 0xA2);
  EXPECT_EQ(ack.bytes[7], 0x00);
  WORD result = 0;
  TakeCommand(proxy, handle, 300, &result);
  EXPECT_EQ(result, 104);
  EXPECT_EQ(device.Sent().size(), 2u) << "exactly one acknowledgement";
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{TAVO_CMD_ALIVE}));
}

TEST_F(ReceiveRoutingTest, UnacknowledgedAliveMessageGoesToChannelZeroAndIsTracedOnce) {
  ScriptedDevice device("Dev1");
  device.StartThreads();
  ASSERT_FALSE(device.GetAliveThread()->GetAcknowledgeFlag());

  // No request takes it: the receive-queue manager logs and frees it.
  device.Receive(Word(TAVO_CMD_ALIVE));
  ASSERT_TRUE(WaitForLog(kSpontaneous));
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{TAVO_CMD_ALIVE}));

  // A request whose rule accepts the alive message gets it.
  CTavoClientReceiveProxy proxy(Client("spoolgate"), &device);
  LONG handle = -1;
  ASSERT_EQ(proxy.SendRequest(&handle, Request(device, TAVO_CMD_ALIVE), INFINITE), 0);
  device.Receive(Word(TAVO_CMD_ALIVE));
  WORD result = 1;
  EXPECT_EQ(TakeCommand(proxy, handle, 5000, &result), TAVO_CMD_ALIVE);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{TAVO_CMD_ALIVE, TAVO_CMD_ALIVE}));
  EXPECT_EQ(device.Sent().size(), 1u) << "no acknowledgement";
}

TEST_F(ReceiveRoutingTest, WithoutReceiveThreadOrItsQueueTheTelegramIsLoggedAndFreed) {
  ScriptedDevice device("Dev1");
  device.Receive(Word(kReadEnd));
  EXPECT_EQ(Count(Log(), "CTavoDevice::ForwardReceivedTel: no receive thread to send telegram"), 1u);
  CTavoReceiveThread notStarted;
  notStarted.ForwardReceivedTel(device.MakeReply(Word(kReadEnd)));
  EXPECT_EQ(Count(Log(), "CTavoReceiveThread::ForwardReceivedTel: no valid queue instance"), 1u);
}

TEST_F(ReceiveRoutingTest, QueueManagerHandsToARegisteredQueue) {
  ScriptedDevice device("Dev1");
  CTavoTelQueue byClass("ByClass");
  CTavoTelQueue byCode("ByCode");
  CTavoReceiveQueueMgr& mgr = *device.GetReceiveQueueMgr();
  mgr.AddCodeQueue(0x66, &byClass);
  mgr.AddCodeQueue(0x7600, &byCode);
  mgr.ForwardReceivedTel(device.MakeReply(Word(0x6610)));
  mgr.ForwardReceivedTel(device.MakeReply(Word(0x7600)));
  mgr.ForwardReceivedTel(device.MakeReply(Word(0x1234)));
  CTavoTel* tel = byClass.Get(0);
  ASSERT_NE(tel, nullptr);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), 0x6610);
  FreeTel(tel);
  tel = byCode.Get(0);
  ASSERT_NE(tel, nullptr);
  EXPECT_EQ(ScriptedDevice::TelCommand(tel), 0x7600);
  FreeTel(tel);
  EXPECT_EQ(Count(Log(), kSpontaneous), 1u);
}

}  // namespace

// A response whose channel is free is routed on the thread that received it, so the
// reader finds it as soon as the hand-over returns. One that arrives while an
// earlier telegram still waits to be routed waits behind it, even for a free
// channel: telegrams reach their channels in the order they came.
TEST_F(ReceiveRoutingTest, ResponsesAreRoutedAtOnceWhenTheyCanAndAlwaysInOrder) {
  constexpr WORD kMcRequest = 0xD106;
  constexpr WORD kMcAnswer = 0xD100;
  ScriptedDevice device("Dev1", 7);
  device.StartThreads(false);
  CTavoChannel& remote = *device.GetChannel(TAVO_CHANNEL_REMOTE);
  CTavoChannel& mc = *device.GetChannel(TAVO_CHANNEL_MC);
  auto take = [](CTavoChannel& channel, DWORD ms) {
    CTavoTel* tel = nullptr;
    BOOL more = FALSE;
    const WORD command = channel.Receive(&tel, &more, ms) == 0 && tel ? ScriptedDevice::TelCommand(tel) : 0;
    FreeTel(tel);
    return command;
  };

  ASSERT_EQ(remote.Send(Request(device, kRead), INFINITE), 0);
  device.Receive(Word(kReadEnd));
  EXPECT_EQ(take(remote, 0), kReadEnd) << "routed before the hand-over returned";
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{kReadEnd}));

  // A send on the MC channel holds that channel until the test lets it go.
  std::promise<void> sending;
  std::promise<void> letGo;
  std::shared_future<void> released = letGo.get_future().share();
  device.SetResponder([&](ScriptedDevice&, const SentTel& sent) {
    if (sent.command != kMcRequest) return;
    sending.set_value();
    released.wait();
  });
  ASSERT_EQ(remote.Send(Request(device, kRead), INFINITE), 0);
  std::thread mcSend([&] { EXPECT_EQ(mc.Send(Request(device, kMcRequest), INFINITE), 0); });
  sending.get_future().wait();

  device.Receive(Word(kMcAnswer));  // waits for the MC channel, on the receive thread
  device.Receive(Word(kReadEnd));   // its channel is free, but it came later
  EXPECT_EQ(take(remote, 200), 0) << "overtook the telegram before it";
  letGo.set_value();
  mcSend.join();
  EXPECT_EQ(take(mc, 5000), kMcAnswer);
  EXPECT_EQ(take(remote, 5000), kReadEnd);
  EXPECT_EQ(device.Traced(), (std::vector<WORD>{kReadEnd, kMcAnswer, kReadEnd}));
}

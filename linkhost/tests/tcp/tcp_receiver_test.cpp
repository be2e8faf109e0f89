// The TCP/IP receivers: framing over a real connection, the answer after each
// complete telegram or info block, connections that end, and the two forms'
// handling of connections (limits, replacement, unknown peers, workers).
#include <thread>

#include "links/tcp/tcp_receiver.h"
#include "tcp_test_support.h"
#include "testkit/wait.h"

namespace {

const std::string kType2 = Bytes({0x90, 'l', 1, 2, 0x02, 0x10, 0xA1, 0xA2, 0xA3, 0xA4});
const std::string kType7Len5 = Bytes({0x90, 'T', 1, 2, 0x07, 0x10, 0x00, 0x05, 'a', 'b', 'c', 'd', 'e'});

std::string InfoBlock(BYTE conversion) {
  std::string block = "ORVANTA_TCP_INFO";
  block += Bytes({0x27, 0x3D, 0x07, 0x00, 0x01, conversion, 0x23, 0x40});
  return block;
}

std::string Text(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TcpReceiverTest : public TcpLogTest, public ::testing::WithParamInterface<bool> {
 protected:
  // Starts a receiver of the form on a port the system chooses; the peers 1 to 9
  // of this process belong to fake devices 1 to 9.
  void StartReceiver(bool workerForm) {
    receiver_ = std::make_unique<CTcpReceiver>(nullptr, 0, workerForm, &directory_);
    ASSERT_EQ(receiver_->Init(), 0);
    port_ = static_cast<WORD>(receiver_->GetReceivePort());
    ASSERT_NE(port_, 0);
    for (std::uint8_t n = 1; n <= 9; ++n) directory_.Add(TestLoopback(n), port_, FakeDevice(n));
  }
  void TearDown() override {
    if (receiver_) receiver_->Exit();
    TcpLogTest::TearDown();
  }
  // Waits until the receiver holds `count` connections (own form) or workers.
  bool WaitConnections(size_t count) {
    return testkit::WaitUntil([&] {
      return (receiver_->IsWorkerForm() ? receiver_->GetWorkerCount() : receiver_->GetConnectionCount()) == count;
    });
  }

  RecordingDirectory directory_;
  std::unique_ptr<CTcpReceiver> receiver_;
  WORD port_ = 0;
};

// Both forms cut telegrams out of the stream alike.
TEST_P(TcpReceiverTest, TelegramsAreFramedAndAnsweredOnceWhenComplete) {
  StartReceiver(GetParam());
  platform::Socket peer = ConnectFrom(1, port_);
  // Split across two reads: no answer until the last part.
  ASSERT_EQ(peer.send(kType2.substr(0, 3)), 3);
  EXPECT_EQ(ReadAnswer(peer, 300), "");
  ASSERT_EQ(peer.send(kType2.substr(3)), 7);
  EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");
  // The telegram is with its device before the peer has its answer.
  EXPECT_EQ(directory_.Deliveries().size(), 1u);
  // Type 7 with length 5 is complete after 13 bytes; a pad byte after it in the
  // same read is not taken as the start of a telegram.
  ASSERT_EQ(peer.send(kType7Len5 + std::string(1, '\0')), 14);
  EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");
  // A pad byte written on its own is no telegram start: skipped, not answered.
  ASSERT_EQ(peer.send(std::string(1, '\0')), 1);
  EXPECT_EQ(ReadAnswer(peer, 300), "");
  ASSERT_EQ(peer.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");
  // An info block in two pieces: answered once, no telegram.
  const std::string info = InfoBlock(0);
  ASSERT_EQ(peer.send(info.substr(0, 10)), 10);
  EXPECT_EQ(ReadAnswer(peer, 300), "");
  ASSERT_EQ(peer.send(info.substr(10)), 14);
  EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");

  const auto got = directory_.WaitDeliveries(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].device, FakeDevice(1));
  EXPECT_EQ(Text(got[0].bytes), kType2);
  EXPECT_EQ(Text(got[1].bytes), kType7Len5);
  EXPECT_EQ(Text(got[2].bytes), kType2);
  EXPECT_EQ(ReadAnswer(peer, 200), "");
  EXPECT_EQ(directory_.Deliveries().size(), 3u);
}

// What cannot be framed or kept ends the connection with an entry; the receiver
// goes on serving new connections.
TEST_P(TcpReceiverTest, ConnectionsWhoseBytesCannotBeTakenAreClosed) {
  StartReceiver(GetParam());
  struct Case {
    std::string bytes;
    const char* entry;
  } cases[] = {
      {InfoBlock(1), "CTcpReceiver::Run(): TCP/IP conversion invalid"},
      {Bytes({0x90, '?', 1, 2, 0x04, 0x10}), "CTcpReceiver::Run(): telegram type 4 has no length, connection closed"},
      {Bytes({0x90, '?', 1, 2, 0x05, 0x10}), "CTcpReceiver::Run(): telegram type 5 has no length, connection closed"},
      // 8 + 16376 bytes would not fit the 16383-byte pending buffer.
      {Bytes({0x90, 'T', 1, 2, 0x07, 0x10, 0x3F, 0xF8}), "telegram of 16384 bytes is too long, connection closed"},
      {Bytes({0x90, 'T', 1, 2, 0x07, 0x10, 0xFF, 0xFF}), "telegram of 65543 bytes is too long, connection closed"},
  };
  for (const auto& c : cases) {
    platform::Socket peer = ConnectFrom(2, port_);
    ASSERT_EQ(peer.send(c.bytes), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(ReadAnswer(peer), "<closed>") << c.entry;
    EXPECT_TRUE(LogHas(c.entry)) << c.entry;
  }
  EXPECT_TRUE(directory_.Deliveries().empty());
  // The largest telegram that fits (16383 bytes) arrives in several reads and is
  // taken whole.
  std::string big = Bytes({0x90, 'T', 1, 2, 0x07, 0x10, 0x3F, 0xF7});
  big.resize(16383, 'x');
  platform::Socket peer = ConnectFrom(3, port_);
  ASSERT_EQ(peer.send(big), 16383);
  EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");
  const auto got = directory_.WaitDeliveries(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Text(got[0].bytes), big);
}

TEST_P(TcpReceiverTest, ANewerConnectionFromTheSameAddressClosesTheOlder) {
  StartReceiver(GetParam());
  platform::Socket first = ConnectFrom(4, port_);
  ASSERT_TRUE(WaitConnections(1));
  platform::Socket second = ConnectFrom(4, port_);
  EXPECT_EQ(ReadAnswer(first), "<closed>");
  ASSERT_EQ(second.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(second), "ORVANTA_OK");
  EXPECT_TRUE(WaitConnections(1));
}

INSTANTIATE_TEST_SUITE_P(BothForms, TcpReceiverTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Workers" : "OwnReceiver"; });

using TcpOwnReceiverTest = TcpReceiverTest;

TEST_F(TcpOwnReceiverTest, The33rdConnectionIsRefusedAndWaitingConnectionsAreAllServed) {
  StartReceiver(false);
  // 32 peers connect at once: all wait in the backlog of the one listening
  // socket, and all are served.
  std::vector<platform::Socket> peers;
  for (std::uint8_t n = 10; n < 42; ++n) peers.push_back(ConnectFrom(n, port_));
  ASSERT_TRUE(WaitConnections(32));
  platform::Socket refused = ConnectFrom(42, port_);
  EXPECT_EQ(ReadAnswer(refused), "<closed>");
  EXPECT_TRUE(LogHas("Fehler bei Accept err = 0 rc = 956 "));
  for (auto& peer : peers) {
    ASSERT_EQ(peer.send(kType2), 10);
    EXPECT_EQ(ReadAnswer(peer), "ORVANTA_OK");
  }
  EXPECT_EQ(receiver_->GetConnectionCount(), 32u);
  // A closed connection makes room again.
  peers.front().close();
  ASSERT_TRUE(WaitConnections(31));
  platform::Socket late = ConnectFrom(43, port_);
  ASSERT_EQ(late.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(late), "ORVANTA_OK");
}

TEST_F(TcpOwnReceiverTest, AnUnknownPeerKeepsItsConnectionAndItsTelegramsAreDropped) {
  StartReceiver(false);
  platform::Socket stranger = ConnectFrom(200, port_);
  ASSERT_EQ(stranger.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(stranger), "ORVANTA_OK");
  const auto got = directory_.WaitDeliveries(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].device, nullptr);
  EXPECT_TRUE(LogHas("CTcpReceiver::Run(): unknown device"));
  ASSERT_EQ(stranger.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(stranger), "ORVANTA_OK");
}

using TcpWorkerReceiverTest = TcpReceiverTest;

TEST_F(TcpWorkerReceiverTest, AnUnknownPeerIsClosedAtOnce) {
  StartReceiver(true);
  platform::Socket stranger = ConnectFrom(200, port_);
  EXPECT_EQ(ReadAnswer(stranger), "<closed>");
  EXPECT_EQ(receiver_->GetWorkerCount(), 0u);
}

TEST_F(TcpWorkerReceiverTest, ClosingADevicesWorkersLeavesTheOthersAndFinishedWorkersAreReaped) {
  StartReceiver(true);
  platform::Socket one = ConnectFrom(1, port_);
  platform::Socket two = ConnectFrom(2, port_);
  ASSERT_TRUE(WaitConnections(2));
  receiver_->CloseDeviceWorkers(FakeDevice(1));
  EXPECT_EQ(receiver_->GetWorkerCount(), 1u);
  EXPECT_EQ(ReadAnswer(one), "<closed>");
  ASSERT_EQ(two.send(kType2), 10);
  EXPECT_EQ(ReadAnswer(two), "ORVANTA_OK");
  // The peer closes: its worker ends and is reaped in a later round.
  two.close();
  EXPECT_TRUE(WaitConnections(0));
  EXPECT_TRUE(LogHas("Socket error on recv(). We got rc==0!"));
}

TEST_F(TcpWorkerReceiverTest, ExitStopsEveryWorkerAndFreesThePort) {
  StartReceiver(true);
  platform::Socket one = ConnectFrom(1, port_);
  ASSERT_TRUE(WaitConnections(1));
  receiver_->Exit();
  EXPECT_EQ(ReadAnswer(one), "<closed>");
  EXPECT_EQ(receiver_->GetWorkerCount(), 0u);
  platform::Socket again;
  ASSERT_TRUE(again.create());
  ASSERT_TRUE(again.set_reuse_address(true));
  EXPECT_TRUE(again.bind({0, port_}));
}

TEST_F(TcpWorkerReceiverTest, APortInUseFailsTheStartWith109) {
  platform::Socket holder;
  ASSERT_TRUE(holder.create());
  ASSERT_TRUE(holder.bind({0, 0}));
  ASSERT_TRUE(holder.listen(1));
  platform::SocketAddress taken;
  ASSERT_TRUE(holder.local_address(&taken));
  CTcpReceiver receiver(nullptr, taken.port, true, &directory_);
  EXPECT_EQ(receiver.Init(), 109);
  EXPECT_TRUE(LogHas("CTavoControlEmpfSocket::Create(): Error at Bind "));
  EXPECT_TRUE(LogHas("CTcpReceiver::Init(): Error create socket 953"));
}

}  // namespace

// The TCP/IP link against a simulated device on a loopback address of its own:
// connect with the info block, sending with the device's answer, reconnects and
// give-up, the device's replies on its connection back, and the failures of
// look-up, ping and connect.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "settings/config_driver.h"
#include "sim/device_core.h"
#include "sim/tcp_device.h"
#include "links/tcp/tavo_control_socket.h"
#include "links/tcp/tavo_link_tcp.h"
#include "links/tcp/tavo_ping.h"
#include "tavo_tel.h"
#include "links/tcp/tcp_receiver.h"
#include "tcp_test_support.h"

namespace {

std::string Text(const sim::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class TcpLinkTest : public TcpLogTest {
 protected:
  void SetUp() override {
    TcpLogTest::SetUp();
    CPing::GetInstance().SetProbe([this](std::uint32_t) {
      ++pings_;
      return pingResult_.load();
    });
  }
  void TearDown() override {
    link_.reset();
    device_.reset();
    CPing::GetInstance().SetProbe(nullptr);
    TavoConfigDriverDestroy();
    TcpLogTest::TearDown();
  }
  // Writes the device file with the device section for `host` and reads the
  // driver and link settings. The answer time-out is long enough for a device
  // thread on a loaded machine; tests of a silent device shorten it.
  void Configure(const std::string& host, int empfPort = 0, const std::string& tcpip = "SendSelectTimeout=5000\n") {
    WriteFile(kTavoDeviceFileName, "[DRIVER]\nownAddress=1\n[TCPIP]\nReceiveSelectTimeout=100\n" + tcpip +
                                       "[TcpDev]\ntyp=5\nid=2\nipAddr=" + host +
                                       "\nempfPort=" + std::to_string(empfPort) + "\n");
    TavoConfigDriverCreate()->Read();
    settings_ = std::make_unique<CTavoConfigLinkTcp>(nullptr, "TcpDev", 5);
    settings_->Read();
  }
  void StartDevice(sim::TcpDeviceOptions options = {}) {
    options.address = TestLoopbackText(2);
    device_ = std::make_unique<sim::TcpDevice>(core_, options);
    std::string error;
    ASSERT_TRUE(device_->Start(&error)) << error;
  }
  // The link with its own receiver; the simulated device's replies go to the
  // recording directory as fake device 1.
  WORD StartLink() {
    directory_.Add(TestLoopback(2), -1, FakeDevice(1));
    link_ = std::make_unique<CTavoLinkTcp>(settings_.get(), true, &directory_);
    return link_->Init();
  }
  // A read request 0x0120 with the value `value`, framed from address 1 to 2.
  static CTavoTel* Request(WORD value) {
    CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
    tel->PutWCom(0x0120, value);
    tel->PrepareToSend(1, 2);
    return tel;
  }
  // Sends through the link as a device does (on this thread while the sender is
  // idle); the send result.
  SHORT Send(CTavoTel* tel) {
    tel->CreateSendEvent();
    link_->SendOrPutTel(tel);
    EXPECT_EQ(tel->SendEvent()->Wait(20000), 0);
    return tel->sendResult;
  }
  static std::string Bytes(CTavoTel* tel) {
    return std::string(reinterpret_cast<const char*>(tel->Buffer()), tel->DataLength());
  }
  std::string InfoBlockFor(INT port) {
    const auto block = BuildTcpInfoBlock(static_cast<WORD>(port), 1);
    return std::string(block.begin(), block.end());
  }

  std::atomic<int> pings_{0};
  std::atomic<platform::PingResult> pingResult_{platform::PingResult::reply};
  RecordingDirectory directory_;
  std::unique_ptr<CTavoConfigLinkTcp> settings_;
  sim::DeviceCore core_;
  std::unique_ptr<sim::TcpDevice> device_;
  std::unique_ptr<CTavoLinkTcp> link_;
};

TEST_F(TcpLinkTest, ATelegramGoesOutExactlyAndTheReplyComesBackOnTheDevicesConnection) {
  Configure(TestLoopbackText(2));
  sim::TcpDeviceOptions options;
  options.splitAt = 3;  // the device writes each reply in two pieces
  StartDevice(options);
  ASSERT_EQ(StartLink(), 0);
  // Receive port 0: the system chose one; the settings and the info block carry it.
  const INT port = link_->GetReceivePort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(settings_->GetEmpfPort(), port);
  EXPECT_TRUE(LogHas(platform::format("CTavoControlEmpfSocket::Create(): assign port %d toTcpDev\r\n", port)));
  ASSERT_EQ(device_->GetInfoBlocks().size(), 1u);
  EXPECT_EQ(Text(device_->GetInfoBlocks()[0]), InfoBlockFor(port));

  CTavoTel* tel = Request(7);
  EXPECT_EQ(Send(tel), 0);
  // On the wire: the info block, then exactly the telegram's bytes.
  EXPECT_EQ(Text(device_->GetReceivedBytes()), InfoBlockFor(port) + Bytes(tel));
  FreeTel(tel);

  // The reply, written in two pieces, is handed on once and answered once.
  const auto got = directory_.WaitDeliveries(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].device, FakeDevice(1));
  ASSERT_GE(got[0].bytes.size(), 8u);
  EXPECT_EQ(got[0].bytes[2], 2);  // from the device
  EXPECT_EQ(got[0].bytes[3], 1);  // to the server
  EXPECT_EQ(got[0].bytes[4] << 8 | got[0].bytes[5], 0x0120);
  EXPECT_TRUE(device_->WaitFor([](const sim::TcpDevice& d) { return d.GetCounters().answersReceived == 1; }, 3000));
  EXPECT_EQ(device_->GetCounters().answersMissing, 0);
  EXPECT_EQ(directory_.Deliveries().size(), 1u);
  EXPECT_EQ(link_->Exit(), 0);
}

TEST_F(TcpLinkTest, ASilentDeviceGetsEachTelegramTwiceWithAReconnectAfterEachThen105) {
  Configure(TestLoopbackText(2), 0, "SendSelectTimeout=300\n");
  StartDevice();
  ASSERT_EQ(StartLink(), 0);
  core_.SetSilent(true);
  CTavoTel* tel = Request(1);
  EXPECT_EQ(Send(tel), 105);
  // Two sends, two reconnects, each reconnect with a new info block.
  EXPECT_EQ(device_->GetTelegrams().size(), 2u);
  for (const auto& sent : device_->GetTelegrams()) EXPECT_EQ(Text(sent), Bytes(tel));
  EXPECT_EQ(device_->GetInfoBlocks().size(), 3u);
  EXPECT_EQ(LogCount("Reconnect"), 2u);
  EXPECT_TRUE(LogHas("CTavoControlEmpfSocket::Send (...) : Select with timeout= >300< - reached timeout"));
  EXPECT_TRUE(LogHas("Send error"));
  FreeTel(tel);

  // The next telegram tries again, on the connection the last reconnect made.
  core_.SetSilent(false);
  tel = Request(2);
  EXPECT_EQ(Send(tel), 0);
  EXPECT_EQ(device_->GetTelegrams().size(), 3u);
  EXPECT_EQ(device_->GetInfoBlocks().size(), 3u);
  FreeTel(tel);
}

TEST_F(TcpLinkTest, TelegramsOfSeveralThreadsAtOnceEachGoOutWholeAndAreAnswered) {
  // Threads that send on their own thread while the sender is idle, and queue
  // behind one that does: one writer at a time, so no telegram is cut into
  // another and every one gets the device's answer.
  Configure(TestLoopbackText(2));
  StartDevice();
  ASSERT_EQ(StartLink(), 0);
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::atomic<int> sent{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        CTavoTel* tel = Request(static_cast<WORD>(t * 100 + i));
        if (Send(tel) == 0) ++sent;
        FreeTel(tel);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(sent.load(), kThreads * kEach);
  const auto telegrams = device_->GetTelegrams();
  ASSERT_EQ(telegrams.size(), static_cast<size_t>(kThreads * kEach));
  std::set<int> values;
  for (const auto& t : telegrams) {
    ASSERT_GE(t.size(), 8u);
    EXPECT_EQ(t[4] << 8 | t[5], 0x0120);
    values.insert(t[6] << 8 | t[7]);
  }
  EXPECT_EQ(values.size(), static_cast<size_t>(kThreads * kEach)) << "a telegram twice or cut into another";
  EXPECT_EQ(device_->GetInfoBlocks().size(), 1u) << "no reconnect";
  EXPECT_EQ(link_->Exit(), 0);
}

TEST_F(TcpLinkTest, AHostThatCannotBeResolvedGives2WithoutPingOrConnect) {
  CTavoControlEmpfSocket socket(300);
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_EQ(socket.Connect("no-such-printer.invalid", TCP_DEVICE_PORT), 2);
  EXPECT_TRUE(LogHas("Error by CTavoControlSocket::Connect : gethostbyname (>no-such-printer.invalid<) returned 0. "
                     "Couldn't find Host with this Address - please check config files or connection between these "
                     "two maschines"));
  EXPECT_TRUE(LogHas("Notice : CTavoControlSocket::Connect : try gethostbyaddr (>no-such-printer.invalid<) "));
  EXPECT_TRUE(LogHas("Error by CTavoControlSocket::Connect : gethostbyaddr (>no-such-printer.invalid<) returned 0. "
                     "Couldn't find Host with this Address - please check config files or connection between these "
                     "two maschines"));
  EXPECT_EQ(pings_, 0);
}

TEST_F(TcpLinkTest, ADeviceThatIsOffAtStartGives140AndIsReachedWithTheFirstTelegram) {
  Configure(TestLoopbackText(2));
  // Nothing listens yet: the link opens with 140, its receiver up.
  EXPECT_EQ(StartLink(), 140);
  EXPECT_TRUE(LogHas("Error at Connect"));
  EXPECT_TRUE(LogHas("Error at CTavoControlSocket::Connect : connect (socket = >"));
  EXPECT_TRUE(LogHas(", server = >" + TestLoopbackText(2) + "<, ...)"));
  platform::Socket probe = ConnectFrom(3, static_cast<WORD>(link_->GetReceivePort()));
  EXPECT_TRUE(probe.valid());
  StartDevice();
  CTavoTel* tel = Request(3);
  EXPECT_EQ(Send(tel), 0);
  EXPECT_EQ(Text(device_->GetReceivedBytes()), InfoBlockFor(link_->GetReceivePort()) + Bytes(tel));
  FreeTel(tel);
}

TEST_F(TcpLinkTest, AFailedPingGives955WithoutConnecting) {
  Configure(TestLoopbackText(2));
  StartDevice();
  pingResult_ = platform::PingResult::no_reply;
  CTavoControlEmpfSocket socket(300);
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_EQ(socket.Connect(TestLoopbackText(2).c_str(), TCP_DEVICE_PORT), 955);
  EXPECT_TRUE(LogHas(platform::format("Ping error at CTavoControlSocket::Connect : ping (socket = >%d<, server = >%s<, "
                                      "...)",
                                      socket.Handle(), TestLoopbackText(2).c_str())));
  EXPECT_EQ(pings_, 1);
  // No ping answer possible at all: the test passes.
  pingResult_ = platform::PingResult::not_available;
  EXPECT_EQ(socket.Connect(TestLoopbackText(2).c_str(), TCP_DEVICE_PORT), 0);
  EXPECT_TRUE(device_->WaitFor([](const sim::TcpDevice& d) { return d.GetCounters().accepted == 1; }, 3000));
}

TEST_F(TcpLinkTest, SendingOnASocketThatIsNotConnectedFailsWith952) {
  Configure(TestLoopbackText(2));
  CTavoControlEmpfSocket socket(300);
  ASSERT_EQ(socket.Create(), 0);
  EXPECT_EQ(socket.Send("x", 1), 952);
  // A peer that has gone: still no signal, just 952.
  StartDevice();
  ASSERT_EQ(socket.Connect(TestLoopbackText(2).c_str(), TCP_DEVICE_PORT), 0);
  device_->Stop();
  std::string big(256 * 1024, '\x90');
  WORD rc = 0;
  for (int i = 0; i < 5 && rc == 0; ++i) rc = socket.Send(big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(rc, 952);
}

TEST_F(TcpLinkTest, AnUnresolvableHostWithoutDeviceSettingsOpensWith140AndItsTelegramsGet105) {
  Configure("no-such-printer.invalid");
  EXPECT_EQ(StartLink(), 140);  // no device settings: opened anyway
  CTavoTel* tel = Request(4);
  EXPECT_EQ(Send(tel), 105);
  EXPECT_TRUE(LogHas("CTcpSender::Run() : Error at connect"));
  FreeTel(tel);
}

TEST_F(TcpLinkTest, StoppingTheLinkEndsAWaitForAnAnswerAndCompletesTheTelegram) {
  Configure(TestLoopbackText(2), 0, "SendSelectTimeout=60000\n");
  StartDevice();
  ASSERT_EQ(StartLink(), 0);
  core_.SetSilent(true);
  CTavoTel* tel = Request(5);
  tel->CreateSendEvent();
  link_->PutSendTel(tel);
  ASSERT_TRUE(device_->WaitFor([](const sim::TcpDevice& d) { return d.GetTelegrams().size() == 1; }, 3000));
  EXPECT_EQ(link_->Exit(), 0);
  EXPECT_EQ(tel->SendEvent()->Wait(5000), 0);
  EXPECT_EQ(tel->sendResult, 105);
  FreeTel(tel);
}

}  // namespace

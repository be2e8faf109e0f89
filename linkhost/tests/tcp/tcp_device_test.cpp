// TCP/IP devices opened through the device manager against simulated devices:
// open (with the software-version request), a request and its response, close;
// in the worker form two devices share the receiver of their receive port.
#include "device_test_support.h"
#include "sim/device_core.h"
#include "sim/tcp_device.h"
#include "links/tcp/tavo_link_tcp.h"
#include "links/tcp/tavo_ping.h"
#include "links/tcp/tcp_receiver.h"
#include "tcp_test_support.h"

namespace {

class TcpDeviceTest : public DeviceTest {
 protected:
  void SetUp() override {
    CPing::GetInstance().SetProbe([](std::uint32_t) { return platform::PingResult::reply; });
    RegisterTcpLink(CTavoLinkFactory::GetInstance(), TavoDeviceMgr());
  }
  void TearDown() override {
    for (auto& d : sims_) d->Stop();
    DeviceTest::TearDown();
    CPing::GetInstance().SetProbe(nullptr);
  }
  // Starts the device manager with TCP/IP sections; the factory's form as asked.
  void StartTcp(const std::string& sections, bool shared) {
    Start("[TCPIP]\nSendSelectTimeout=2000\nReceiveSelectTimeout=100\n" + sections, {});
    TcpKind().SetSharedReceiverMode(shared);
  }
  static CTcpLinkKind& TcpKind() {
    return *CTavoLinkFactory::GetInstance().FindKind<CTcpLinkKind>(TAVO_LINK_TCPIP);
  }
  // A simulated device at 127.A.B.n.
  sim::TcpDevice& Sim(std::uint8_t n) {
    cores_.push_back(std::make_unique<sim::DeviceCore>());
    sim::TcpDeviceOptions options;
    options.address = TestLoopbackText(n);
    sims_.push_back(std::make_unique<sim::TcpDevice>(*cores_.back(), options));
    std::string error;
    EXPECT_TRUE(sims_.back()->Start(&error)) << error;
    return *sims_.back();
  }
  static std::string Section(const char* name, std::uint8_t n, int port, int id, bool forceOpen = true) {
    return platform::format("[%s]\ntyp=5\nid=%d\nipAddr=%s\nempfPort=%d\nforceOpenDevice=%d\n", name, id,
                            TestLoopbackText(n).c_str(), port, forceOpen ? 1 : 0);
  }
  // A read request 0x0120 and its response: 0 when the response came with the
  // request's command.
  static void RequestAndResponse(CTavoDevice* device, WORD value) {
    CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
    tel->PutWCom(0x0120, value);
    int channel = -1;
    ASSERT_EQ(device->Send(&channel, tel, 5000), 0);
    CTavoTel* reply = nullptr;
    BOOL more = FALSE;
    ASSERT_EQ(device->Receive(channel, &reply, &more, 10000), 0);
    ASSERT_NE(reply, nullptr);
    reply->StartRead();
    WORD command = 0, data = 0;
    EXPECT_TRUE(reply->GetWord(&command));
    EXPECT_TRUE(reply->GetWord(&data));
    EXPECT_EQ(command, 0x0120);
    EXPECT_EQ(data, value);
    FreeTel(reply);
  }
  static WORD FreePort() {
    platform::Socket s;
    s.create();
    s.bind({0, 0});
    platform::SocketAddress a;
    s.local_address(&a);
    return a.port;
  }

  std::vector<std::unique_ptr<sim::DeviceCore>> cores_;
  std::vector<std::unique_ptr<sim::TcpDevice>> sims_;
};

TEST_F(TcpDeviceTest, OwnReceiverFormOpenRequestResponseClose) {
  StartTcp(Section("Tcp1", 2, 0, 2), false);
  sim::TcpDevice& device = Sim(2);
  CTavoDevice* d = nullptr;
  ASSERT_EQ(Open("Tcp1", &d), 0);
  auto* link = dynamic_cast<CTavoLinkTcp*>(d->GetLink());
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(link->HasOwnReceiver());
  // The start's probe went over the link.
  EXPECT_FALSE(device.GetTelegrams().empty());
  RequestAndResponse(d, 0x1234);
  EXPECT_EQ(link->GetOwnReceiver()->GetConnectionCount(), 1u);
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(d), 0);
}

TEST_F(TcpDeviceTest, WorkerFormTwoDevicesShareTheListenerOfTheirReceivePort) {
  const WORD port = FreePort();
  StartTcp(Section("Tcp1", 2, port, 2) + Section("Tcp2", 3, port, 3), true);
  Sim(2);
  Sim(3);
  CTavoDevice *one = nullptr, *two = nullptr;
  ASSERT_EQ(Open("Tcp1", &one), 0);
  ASSERT_EQ(Open("Tcp2", &two), 0);
  CTcpLinkKind& factory = TcpKind();
  EXPECT_EQ(factory.GetSharedReceiverUsers(port), 2);
  auto* shared = dynamic_cast<CTcpSharedReceiver*>(factory.FindSharedReceiver(port));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetReceiver().GetWorkerCount(), 2u);
  RequestAndResponse(one, 1);
  RequestAndResponse(two, 2);

  // Releasing one device closes only its worker.
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(one), 0);
  EXPECT_EQ(factory.GetSharedReceiverUsers(port), 1);
  EXPECT_EQ(shared->GetReceiver().GetWorkerCount(), 1u);
  RequestAndResponse(two, 3);

  // Releasing both stops the listener and frees the port.
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(two), 0);
  EXPECT_EQ(factory.FindSharedReceiver(port), nullptr);
  platform::Socket again;
  ASSERT_TRUE(again.create());
  ASSERT_TRUE(again.set_reuse_address(true));
  EXPECT_TRUE(again.bind({0, port}));
}

TEST_F(TcpDeviceTest, AnUnreachableDeviceWithoutForceOpenFailsItsOpen) {
  StartTcp(Section("Tcp1", 4, 0, 2, false), false);
  // Nothing listens at the device's address: the connect fails, and the open
  // with it.
  EXPECT_EQ(Open("Tcp1"), 955);
  EXPECT_NE(Log().find("Error at connect"), std::string::npos);
  EXPECT_EQ(TavoDeviceMgr().GetDeviceCount(), 0u);
}

}  // namespace

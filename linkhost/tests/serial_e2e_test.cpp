// A device opened through the device manager on a simulated device's COM port:
// the device start's version request, a client request and its response over the
// serial block protocol, and the close.
#include "links/serial/com_link_threads.h"
#include "device_test_support.h"
#include "sim/device_core.h"
#include "sim/serial_device.h"
#include "sim/telegram_bytes.h"

namespace {

class SerialDeviceTest : public DeviceTest {
 protected:
  void SetUp() override { TavoRegisterSerialLinks(CTavoLinkFactory::GetInstance()); }
  void TearDown() override {
    DeviceTest::TearDown();
    CTavoLinkFactory::GetInstance().RegisterDefaultKind(nullptr);
    CTavoLinkFactory::GetInstance().RegisterKind(TAVO_LINK_MODEM, nullptr);
  }
};

TEST_F(SerialDeviceTest, ARequestAndItsResponseCrossTheSimulatedLine) {
  sim::DeviceCore core;
  sim::SerialDevice line(core, sim::LineRole::kDevice);
  ASSERT_TRUE(line.Start(5));
  WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=19200\n");
  Start("[Printer]\ntyp=1\nnummer=5\nid=5\nversion=71000\n", {});
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Printer", &device, 10000), 0) << Log();

  CTavoTel* request = device->CreateTel(0, 100);
  ASSERT_NE(request, nullptr);
  request->PutWCom(0x0120, 0x0000);
  int channel = 0;
  ASSERT_EQ(device->Send(&channel, request, 5000), 0);
  CTavoTel* reply = nullptr;
  BOOL more = TRUE;
  ASSERT_EQ(device->Receive(channel, &reply, &more, 10000), 0);
  ASSERT_NE(reply, nullptr);
  const sim::Bytes bytes(reply->Buffer(), reply->Buffer() + reply->DataLength());
  EXPECT_EQ(sim::ToHex(bytes), "9077050101200000");
  EXPECT_FALSE(more);
  FreeTel(reply);
  device->AbortChannel(channel);
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(device), 0);

  // The device saw the version request of the start, then the client's request.
  const auto requests = core.GetRequests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(sim::CommandOf(requests.front()), 0x970C);
  EXPECT_EQ(sim::ToHex(requests.back()), "9077010501200000");
}

}  // namespace

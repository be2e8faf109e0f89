// End to end at the device manager: a device on a USB link is opened against the
// simulated printer, asked and answered, and closed; the printer's record shows
// what crossed the pipes.
#include <gtest/gtest.h>

#include <chrono>

#include "device_test_support.h"
#include "testkit/wait.h"
#include "sim/device_core.h"
#include "sim/telegram_bytes.h"
#include "sim/usb_device.h"
#include "links/usb/tavo_link_usb.h"
#include "links/usb/usb_receiver.h"
#include "tavo_tel_parser.h"

namespace {

class UsbSimTest : public DeviceTest {
 protected:
  void SetUp() override { TavoRegisterUsbLink(CTavoLinkFactory::GetInstance(), TavoDeviceMgr()); }
  void TearDown() override {
    DeviceTest::TearDown();
    CTavoLinkFactory::GetInstance().RegisterKind(TAVO_LINK_USB, {});
  }
  sim::DeviceCore core_;
};

class UsbSimModeTest : public UsbSimTest, public ::testing::WithParamInterface<int> {};

// usbMode 0 reads all the time, 1 only after each telegram written: both carry
// requests and answers alike.
TEST_P(UsbSimModeTest, ADeviceOpensAsksAndClosesThroughTheSimulatedPrinter) {
  core_.SetSoftwareVersion("7.40");
  sim::UsbDevice printer(core_, "SIM-USB 0001");
  std::string error;
  ASSERT_TRUE(printer.Start("sim-printer", &error)) << error;
  Start("[UsbSim]\ntyp=9\nid=5\nversion=66000\nusbMode=" + std::to_string(GetParam()) + "\n", {});

  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("UsbSim", &device), 0);
  EXPECT_EQ(device->GetSoftwareVersion(), 74000u);
  EXPECT_EQ(TavoProfileString("UsbSim", "hardwareID", "", 500, PathOf(kTavoDeviceFileName)), "SIM-USB 0001");

  // A request and its response through a channel.
  CTavoTel* request = device->CreateTel(0, 200);
  ASSERT_NE(request, nullptr);
  ASSERT_EQ(request->PutTCom(0x970C, "1", 0), 0);
  int channel = 0;
  ASSERT_EQ(device->Send(&channel, request, INFINITE), 0);
  CTavoTel* reply = nullptr;
  BOOL more = FALSE;
  EXPECT_EQ(device->Receive(channel, &reply, &more, 5000), 0);
  ASSERT_NE(reply, nullptr);
  reply->StartRead();
  WORD code = 0;
  ASSERT_TRUE(reply->GetWord(&code));
  EXPECT_EQ(code, 0x970C);
  std::string text;
  reply->GetTxt(text);
  EXPECT_EQ(text, "7.40");
  device->FreeTel(reply);
  device->AbortChannel(channel);

  // The control codes in the order they were sent, as the printer received them.
  EXPECT_EQ(printer.GetControls(), (std::vector<sim::UsbControl>{{"PIPE1", 0x0022000C, std::nullopt},
                                                                 {"PIPE1", 0x00220004, std::nullopt},
                                                                 {"PIPE1", 0x00220008, 0u},
                                                                 {"PIPE0", 0x00220008, 1u}}));
  // The identification request came first, then the version requests.
  const auto transfers = printer.GetTransfers();
  ASSERT_GE(transfers.size(), 3u);
  EXPECT_EQ(transfers[0], (sim::Bytes{0x90, 0x54, 0x01, 0x05, 0x77, 0x81, 0x00, 0x01, 0x58, 0x00}));
  EXPECT_EQ(sim::CommandOf(transfers[1]), 0x970C);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(device), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Closed: the printer is free for the next open, which finds it by its bound text.
  ASSERT_EQ(Open("UsbSim", &device), 0);
  TavoDeviceMgr().CloseDevice(device);
}

INSTANTIATE_TEST_SUITE_P(Modes, UsbSimModeTest, ::testing::Values(0, 1));

TEST_F(UsbSimTest, ASilentPrinterFailsTheOpenInBoundedTime) {
  core_.SetSilent(true);
  sim::UsbDevice printer(core_, "SIM-USB 0002");
  std::string error;
  ASSERT_TRUE(printer.Start("silent", &error)) << error;
  Start("[UsbSim]\ntyp=9\nid=5\n", {});
  EXPECT_EQ(Open("UsbSim", nullptr, 30000), 300);
  EXPECT_EQ(TavoProfileString("UsbSim", "hardwareID", "", 500, PathOf(kTavoDeviceFileName)), "");
}

}  // namespace

namespace {

// Waits for the printer to have counted `count` alive acknowledgements.
bool WaitAliveAcks(sim::DeviceCore& core, int count) {
  return testkit::WaitUntil([&] { return core.GetCounters().aliveAcks >= count; });
}

TEST_F(UsbSimTest, ModeOneReadsOnlyAfterATelegramWasWrittenModeZeroAllTheTime) {
  sim::UsbDevice p0(core_, "SIM-0");
  sim::DeviceCore core1;
  sim::UsbDevice p1(core1, "SIM-1");
  std::string error;
  ASSERT_TRUE(p0.Start("p0", &error)) << error;
  ASSERT_TRUE(p1.Start("p1", &error)) << error;
  Start("[M0]\ntyp=9\nid=5\nusbMode=0\nhardwareID=SIM-0\naliveMsgAutoAck=1\n"
        "[M1]\ntyp=9\nid=6\nusbMode=1\nhardwareID=SIM-1\naliveMsgAutoAck=1\n",
        {});
  CTavoDevice *d0 = nullptr, *d1 = nullptr;
  ASSERT_EQ(Open("M0", &d0), 0);
  ASSERT_EQ(Open("M1", &d1), 0);

  // Mode 0 reads the printer's own alive message at once and acknowledges it.
  core_.QueueAlive();
  EXPECT_TRUE(WaitAliveAcks(core_, 1));

  // Mode 1 leaves it waiting until the server writes something: its receiver
  // waits for a telegram to go out, and reads nothing meanwhile.
  auto* receiver1 = static_cast<CTavoLinkUsb*>(d1->GetLink())->GetReceiver();
  ASSERT_TRUE(testkit::WaitUntil([&] { return receiver1->IsWaitingForTelegram(); }));
  const int offered = core1.GetCounters().spontaneous;
  core1.QueueAlive();
  // The printer has put its alive message into the pipe the server does not read.
  ASSERT_TRUE(testkit::WaitUntil([&] { return core1.GetCounters().spontaneous > offered; }));
  EXPECT_EQ(core1.GetCounters().aliveAcks, 0);
  WORD value = 0;
  EXPECT_EQ(d1->ReadWeightDim(&value), 0);
  EXPECT_TRUE(WaitAliveAcks(core1, 1));

  TavoDeviceMgr().CloseDevice(d1);
  TavoDeviceMgr().CloseDevice(d0);
}

}  // namespace

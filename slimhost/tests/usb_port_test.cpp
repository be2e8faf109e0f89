// The USB port and the engine on it, against the simulated compact printer as a
// USB device: start-up, the abort of an unanswered read, two printers of one
// class shared out between two devices.
#include <chrono>

#include "common/slim_errors.h"
#include "compact/compact_printer.h"
#include "compact/compact_usb_device.h"
#include "ports/usb/lumo58_usb.h"
#include "slim_test_support.h"

namespace {

using sim::CompactMode;
using sim::CompactOptions;
using sim::CompactPrinter;

class UsbPortTest : public SlimTest {};

TEST_F(UsbPortTest, EngineStartsAnEpsonPrinterAndPrints) {
  CompactOptions options;
  options.mode = CompactMode::kEpson;
  CompactPrinter printer(options);
  sim::CompactUsbDevice device(printer);
  ASSERT_TRUE(device.Start("printer-1"));
  CLumo58Mon engine(Lumo58DeviceInfo{"U1", 2, 1, {}});
  ASSERT_EQ(engine.Init(), 0);
  EXPECT_EQ(engine.Port()->GetDevicePath(), device.DevicePath() + "\\LUMO58");
  WORD r = 1;
  // The first lock read also runs the printer's start-up, so the mode and frames checked below are
  // the result of Init and this one request together. r starts at 1 so that a 0 afterwards must
  // have been written by the call.
  const Bytes lock = Exchange(engine, ReadRequest(0xA204), &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(lock.size(), 6u);
  EXPECT_EQ(printer.Mode(), CompactMode::kIndustrial);
  // The whole list is compared, so an extra, missing or reordered frame fails. The ESC sequences
  // must come first: the printer starts in Epson mode, and the SOH...ETB frames follow the switch
  // to industrial mode.
  EXPECT_EQ(printer.Frames(), (std::vector<Bytes>{{0x1B, 0x40}, {0x1B, 0x40}, {0x1B, 0x69, 0x04},
                                                   {0x01, 0x30, 0x17}, {0x01, 0x30, 0x4B, 0x17}}));
  // The switch re-opened the same printer.
  EXPECT_EQ(engine.Port()->GetDevicePath(), device.DevicePath() + "\\LUMO58");
  const Bytes version = Exchange(engine, ReadRequest(0x970C), &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(version.size(), 18u);
  engine.Exit();
}

TEST_F(UsbPortTest, UnansweredReadFailsAndAbortsThePipes) {
  CompactOptions options;
  // A silent printer still accepts frames, so the write below succeeds and only the read can fail.
  options.silent = true;
  CompactPrinter printer(options);
  sim::CompactUsbDevice device(printer);
  ASSERT_TRUE(device.Start("printer-1"));
  CLumo58Usb port;
  ASSERT_EQ(port.Init(), 0);
  const BYTE poll[] = {0x01, 0x30, 0x17};
  WORD r = 1;
  EXPECT_EQ(port.Write(poll, 3, 100, &r), 3u);
  EXPECT_EQ(r, 0);
  BYTE buffer[100];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 100, &r), 0u);
  EXPECT_EQ(r, SLIM_ERR_IO);
  // Only a lower bound is checked, because a busy machine may take longer than the 100 ms
  // time-out.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Comparing the whole list proves that one abort was sent, and that Init and the write sent no
  // control code.
  EXPECT_EQ(device.ControlCodes(), std::vector<DWORD>{LUMO58_IOCTL_ABORT_PIPES});
  // The next answer is read as usual.
  printer.SetSilent(false);
  EXPECT_EQ(port.Write(poll, 3, 100, &r), 3u);
  EXPECT_EQ(port.Read(buffer, sizeof buffer, 2000, &r), 1u);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(buffer[0], 0x17);
  // Exit stops the receive thread even while it waits in a read.
  port.SetPathInUseCheck(nullptr);
  EXPECT_EQ(port.Exit(), 0);
  EXPECT_EQ(port.GetFileHandle(), 0u);
}

TEST_F(UsbPortTest, TwoDevicesShareOutTwoPrinters) {
  CompactPrinter first, second;
  sim::CompactUsbDevice a(first), b(second);
  ASSERT_TRUE(a.Start("printer-1"));
  ASSERT_TRUE(b.Start("printer-2"));
  CLumo58Usb one, two, three;
  ASSERT_EQ(one.Init(), 0);
  EXPECT_EQ(one.GetDevicePath(), a.DevicePath() + "\\LUMO58");
  // The ports are captured by reference, so each call compares against the paths held at that
  // moment: two.Init() must pass over printer-1, and three.Init() finds both taken.
  auto inUse = [&](const std::string& path) { return path == one.GetDevicePath() || path == two.GetDevicePath(); };
  two.SetPathInUseCheck(inUse);
  ASSERT_EQ(two.Init(), 0);
  EXPECT_EQ(two.GetDevicePath(), b.DevicePath() + "\\LUMO58");
  three.SetPathInUseCheck(inUse);
  EXPECT_EQ(three.Init(), SLIM_ERR_PORT);
}

TEST_F(UsbPortTest, NoPrinterNoPort) {
  CLumo58Usb port;
  // With no simulated device started, the result is the same code as when every printer is in use.
  EXPECT_EQ(port.Init(), SLIM_ERR_PORT);
}

}  // namespace

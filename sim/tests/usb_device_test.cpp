// Tests of the simulated device's USB side, driven through the program's side of
// the USB layer.
#include <gtest/gtest.h>

#include "platform/test_root.h"
#include "platform/usb.h"
#include "sim/telegram_bytes.h"
#include "sim/usb_device.h"

namespace {

// Each test builds its own UsbDevice as a local over core_, so the device is destroyed before the
// fixture's pipes and core. Requests go out through out_, answers come back through in_, and tests
// change the device's behaviour through core_ while it runs.
class SimUsbTest : public ::testing::Test {
 protected:
  platform::TestRoot root_;
  sim::DeviceCore core_;

  // Opens both pipes of `device`.
  void Open(const sim::UsbDevice& device) {
    // PIPE1 carries bytes to the device and PIPE0 carries them back. A failed ASSERT here leaves
    // only this helper, and the test body goes on.
    ASSERT_TRUE(out_.open(device.DevicePath() + "\\PIPE1"));
    ASSERT_TRUE(in_.open(device.DevicePath() + "\\PIPE0"));
  }
  void Write(const sim::Bytes& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(out_.write(bytes.data(), static_cast<DWORD>(bytes.size()), &written));
  }
  // One transfer from the device, or nothing within `ms`.
  std::optional<sim::Bytes> Read(DWORD ms = 5000) {
    std::uint8_t buffer[4096];
    DWORD got = 0;
    // A timeout and a failed read both give nullopt, which is what the silence checks with
    // Read(200) rely on.
    if (!in_.read(buffer, sizeof buffer, &got, ms)) return std::nullopt;
    return sim::Bytes(buffer, buffer + got);
  }

  platform::UsbPipe out_, in_;
};

// Bytes 2 and 3 are 0x01 and 0x05, and the answer must carry them swapped. Bytes 4 and 5 form the
// command code 0x7781, which the answer repeats.
const sim::Bytes kIdentificationRequest = {0x90, 0x54, 0x01, 0x05, 0x77, 0x81, 0x00, 0x01, 0x58, 0x00};

TEST_F(SimUsbTest, AppearsWhileItRunsAndAnswersTheIdentification) {
  sim::UsbDevice device(core_, "PR-100 0042");
  std::string error;
  ASSERT_TRUE(device.Start("printer-1", &error)) << error;
  // The comparison is with the whole list, so this device must be the one interface of its class.
  EXPECT_EQ(platform::enumerate_device_interfaces(sim::PrinterUsbClass()),
            std::vector<std::string>{device.DevicePath()});
  Open(device);
  Write(kIdentificationRequest);
  const auto answer = Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(sim::CommandOf(*answer), 0x7781);
  EXPECT_EQ(sim::FindText(*answer, 0x7781), "PR-100 0042");
  EXPECT_EQ((*answer)[2], 0x05);  // from the printer's address to the server's
  EXPECT_EQ((*answer)[3], 0x01);
  // Both pipes are still open here, and the interface must leave the enumeration all the same.
  device.Stop();
  EXPECT_EQ(platform::enumerate_device_interfaces(sim::PrinterUsbClass()), std::vector<std::string>{});
}

TEST_F(SimUsbTest, EachRequestGetsItsReplyAndControlCodesAreRecordedInOrder) {
  sim::UsbDevice device(core_, "PR");
  std::string error;
  ASSERT_TRUE(device.Start("p", &error)) << error;
  Open(device);
  const DWORD zero = 0, one = 1;
  ASSERT_TRUE(out_.control(0x0022000C, nullptr, 0));
  ASSERT_TRUE(out_.control(0x00220004, nullptr, 0));
  ASSERT_TRUE(out_.control(0x00220008, &zero, 4));
  ASSERT_TRUE(in_.control(0x00220008, &one, 4));
  // One list covers both pipes in call order. A control without input is recorded as nullopt,
  // which keeps it distinct from one whose four input bytes hold 0.
  EXPECT_EQ(device.GetControls(), (std::vector<sim::UsbControl>{{"PIPE1", 0x0022000C, std::nullopt},
                                                                {"PIPE1", 0x00220004, std::nullopt},
                                                                {"PIPE1", 0x00220008, 0u},
                                                                {"PIPE0", 0x00220008, 1u}}));
  // The same code succeeded above, so the failure below can be put down to the refusal.
  device.RefuseControl(0x00220004);
  EXPECT_FALSE(out_.control(0x00220004, nullptr, 0));

  // Set after Start and Open, so the reply must take the version from the core when the request
  // arrives. No identification was sent before this request, and it is answered nonetheless.
  core_.SetSoftwareVersion("7.40");
  Write(sim::TelegramBuilder(sim::kCodeVersion, 1, 5).Block("1").Build());
  const auto reply = Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(sim::FindText(*reply, sim::kCodeVersion), "7.40");
}

TEST_F(SimUsbTest, ASilentDeviceAnswersNothingNotEvenTheIdentification) {
  sim::UsbDevice device(core_, "PR");
  std::string error;
  ASSERT_TRUE(device.Start("p", &error)) << error;
  Open(device);
  core_.SetSilent(true);
  Write(kIdentificationRequest);
  // Waits until the request has reached the device. Without this, the 200 ms of silence could pass
  // before the device had seen anything to answer.
  ASSERT_TRUE(device.WaitTransfers(1, 5000));
  EXPECT_FALSE(Read(200));
}

TEST_F(SimUsbTest, TelegramsOfItsOwnGoOutOnlyAfterTheIdentification) {
  sim::UsbDevice device(core_, "PR");
  std::string error;
  ASSERT_TRUE(device.Start("p", &error)) << error;
  // Queued before the pipes open, so the telegram is already waiting when the first read finds
  // nothing.
  core_.QueueAlive();
  Open(device);
  EXPECT_FALSE(Read(200));
  Write(kIdentificationRequest);
  const auto answer = Read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(sim::CommandOf(*answer), 0x7781);
  // The held telegram follows the identification's answer as a transfer of its own.
  const auto alive = Read();
  ASSERT_TRUE(alive);
  EXPECT_EQ(sim::CommandOf(*alive), sim::kCodeAlive);
}

}  // namespace

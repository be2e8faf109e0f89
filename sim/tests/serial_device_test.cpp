// The serial side of the simulated device, spoken to from a plain serial port:
// the block protocol both ways, the one-rate switch, the Hayes modem, and the
// lumosim program.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/test_root.h"
#include "sim/device_core.h"
#include "sim/serial_device.h"
#include "sim/telegram_bytes.h"

namespace {

std::string Block(const std::string& text) {
  char check = 0x03;
  for (char c : text) check ^= c;
  return "\x01" + text + "\x03" + check;
}

// The server's end of the line.
class Port {
 public:
  explicit Port(const char* name) { EXPECT_TRUE(port_.open(name)); }
  void Write(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(port_.write(bytes.data(), static_cast<DWORD>(bytes.size()), &written));
  }
  // `count` bytes within a few seconds.
  std::string Read(size_t count) {
    std::string bytes(count, '\0');
    DWORD got = 0;
    port_.read_for(bytes.data(), static_cast<DWORD>(count), &got, 5000);
    bytes.resize(got);
    return bytes;
  }
  void SetRate(DWORD rate) {
    platform::SerialSettings line;
    ASSERT_TRUE(port_.get_state(&line));
    line.baud_rate = rate;
    ASSERT_TRUE(port_.set_state(line));
  }
  platform::SerialPort port_;
};

TEST(SerialDeviceTest, SpeaksTheBlockProtocolBothWays) {
  platform::TestRoot root;
  sim::DeviceCore core;
  sim::SerialDevice device(core, sim::LineRole::kDevice);
  ASSERT_TRUE(device.Start(6));
  Port port("COM6");
  port.Write("\x05");
  EXPECT_EQ(port.Read(1), "\x06");
  const std::string request = sim::ToHex(sim::TelegramBuilder(0x970C, 1, 5).Block("1").Build());
  port.Write(Block(request));
  EXPECT_EQ(port.Read(1), "\x06");
  // The answer: enquiry, then after our acknowledgement the block.
  EXPECT_EQ(port.Read(1), "\x05");
  port.Write("\x06");
  const std::string reply = "90540501970C0004372E3130";
  EXPECT_EQ(port.Read(reply.size() + 3), Block(reply));
  port.Write("\x06");
  EXPECT_TRUE(device.WaitIdle(3000));
  // A damaged block is rejected.
  std::string damaged = Block(request);
  damaged.back() ^= 1;
  port.Write("\x05");
  EXPECT_EQ(port.Read(1), "\x06");
  port.Write(damaged);
  EXPECT_EQ(port.Read(1), "\x15");
}

// A paced line: the device sees a block only after the line time of its bytes,
// and its own bytes come one line time apart, so an exchange takes at least the
// line time of every byte in it.
TEST(SerialDeviceTest, APacedLineTakesTheLineTimeOfItsBytes) {
  platform::TestRoot root;
  sim::DeviceCore core;
  sim::LineOptions line;
  line.paced = true;
  sim::SerialDevice device(core, sim::LineRole::kDevice, line);
  ASSERT_TRUE(device.Start(6));
  Port port("COM6");
  port.SetRate(9600);
  const std::string block = Block(sim::ToHex(sim::TelegramBuilder(0x970C, 1, 5).Block("1").Build()));
  port.Write("\x05");
  EXPECT_EQ(port.Read(1), "\x06");
  const auto start = std::chrono::steady_clock::now();
  port.Write(block);
  EXPECT_EQ(port.Read(1), "\x06");
  EXPECT_EQ(port.Read(1), "\x05");
  port.Write("\x06");
  const std::string reply = Block("90540501970C0004372E3130");
  EXPECT_EQ(port.Read(reply.size()), reply);
  const auto spent = std::chrono::steady_clock::now() - start;
  const std::size_t bytes = block.size() + 3 + reply.size();
  EXPECT_GE(spent, std::chrono::microseconds(bytes * 10'000'000 / 9600)) << bytes << " bytes";
  port.Write("\x06");
  EXPECT_TRUE(device.WaitIdle(3000));
}

TEST(SerialDeviceTest, AnswersOnlyAtItsRate) {
  platform::TestRoot root;
  sim::DeviceCore core;
  core.SetOnlyBaud(38400);
  sim::SerialDevice device(core, sim::LineRole::kDevice);
  ASSERT_TRUE(device.Start(6));
  Port port("COM6");
  port.SetRate(9600);
  port.Write("\x05");
  std::string none(1, '\0');
  DWORD got = 0;
  port.port_.read_for(none.data(), 1, &got, 600);
  EXPECT_EQ(got, 0u);
  port.SetRate(38400);
  port.Write("\x05");
  EXPECT_EQ(port.Read(1), "\x06");
}

TEST(SerialDeviceTest, AHayesModemDialsAndHangsUp) {
  platform::TestRoot root;
  sim::DeviceCore core;
  sim::ModemOptions options;
  sim::SerialDevice modem(core, sim::LineRole::kModem, {}, options);
  ASSERT_TRUE(modem.Start(6));
  Port port("COM6");
  port.Write("AT\r\n");
  EXPECT_EQ(port.Read(6), "\r\nOK\r\n");
  port.Write("ATDT1\r");
  EXPECT_EQ(port.Read(16), "\r\nCONNECT 9600\r\n");
  port.Write("\x05");
  EXPECT_EQ(port.Read(1), "\x06");
  port.Write("+++");
  EXPECT_EQ(port.Read(6), "\r\nOK\r\n");
  port.Write("ATH0\r");
  EXPECT_EQ(port.Read(6), "\r\nOK\r\n");
  EXPECT_EQ(modem.HangUps(), 1);
  EXPECT_EQ(modem.ModemCommands(), (std::vector<std::string>{"AT", "ATDT1", "ATH0"}));
}

// A device that serves many jobs keeps only the newest bytes of the line, while
// the count of what the server wrote stays exact.
TEST(SerialDeviceTest, TheLineRecordKeepsOnlyItsNewestBytes) {
  platform::TestRoot root;
  sim::DeviceCore core;
  sim::SerialDevice device(core, sim::LineRole::kDevice);
  ASSERT_TRUE(device.Start(6));
  Port port("COM6");
  constexpr size_t kept = sim::SerialDevice::kLineKept;
  port.Write(std::string(kept, 'a') + std::string(1000, 'b'));
  // The answer to an enquiry comes after the device has read every byte before it.
  port.Write("\x05");
  ASSERT_TRUE(device.WaitForServerBytes(0x05, 1, 120000));
  EXPECT_EQ(port.Read(1), "\x06");
  EXPECT_EQ(device.CountFromServer('a'), static_cast<int>(kept));
  EXPECT_EQ(device.CountFromServer('b'), 1000);
  EXPECT_EQ(device.Line().size(), kept);
  EXPECT_EQ(device.FromServer(), std::string(kept - 1002, 'a') + std::string(1000, 'b') + "\x05");
  EXPECT_EQ(device.FromDevice(), "\x06");
  device.ClearLine();
  EXPECT_TRUE(device.Line().empty());
  EXPECT_EQ(device.CountFromServer('a'), 0);
}

TEST(SerialDeviceTest, TheProgramPlaysADeviceOnItsComPort) {
  platform::TestRoot root;
  const std::string out = root.path() + "/lumosim.out";
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  platform::Process program;
  ASSERT_TRUE(program.start(platform::executable_dir() + "/../bin/lumosim", {"--com", "8"}, options));
  std::string text;
  for (int i = 0; i < 200 && text.find("ready COM8") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    platform::read_whole_file(out, &text);
  }
  std::string err;
  platform::read_whole_file(out + ".err", &err);
  ASSERT_NE(text.find("ready COM8"), std::string::npos) << text << err;
  {
    Port port("COM8");
    port.Write("\x05");
    EXPECT_EQ(port.Read(1), "\x06");
  }
  ASSERT_TRUE(program.terminate());
  EXPECT_EQ(program.wait(5000), WAIT_OBJECT_0);
  EXPECT_EQ(program.exit_code(), 0u);
}

}  // namespace

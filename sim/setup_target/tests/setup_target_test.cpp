// The set-up target on its line, seen from the host's side of the pseudo-terminal:
// a frame with a wrong check byte is refused, script lines set faults and items.
#include "setup_target.h"

#include <gtest/gtest.h>

#include "platform/serial.h"
#include "platform/test_root.h"

namespace {

std::string Frame(const std::string& data, unsigned char flip = 0) {
  unsigned char lrc = 0x03;
  for (unsigned char c : data) lrc ^= c;
  return "\x01" + data + "\x03" + std::string(1, char(lrc ^ flip));
}

class SetupTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.Start(5));
    ASSERT_TRUE(port.open("COM5"));
  }
  void Write(const std::string& bytes) {
    DWORD n = 0;
    ASSERT_TRUE(port.write(bytes.data(), DWORD(bytes.size()), &n));
  }
  // Reads `size` bytes (fewer when the time ran out).
  std::string Read(DWORD size, DWORD ms = 3000) {
    std::string buffer(size, '\0');
    DWORD got = 0;
    port.read_for(buffer.data(), size, &got, ms);
    return buffer.substr(0, got);
  }

  platform::TestRoot root;
  sim::SetupModel model;
  sim::SetupTarget target{model};
  platform::SerialPort port;
};

TEST_F(SetupTargetTest, RefusesAFrameWithAWrongCheckByteAndServesTheNext) {
  Write("\x05");
  EXPECT_EQ(Read(1), "\x06");
  Write(Frame("90770100010C0000", 0x20));
  EXPECT_EQ(Read(1), "\x15");
  Write("\x05");
  EXPECT_EQ(Read(1), "\x06");
  Write(Frame("90770100010C0000"));
  EXPECT_EQ(Read(2), "\x06\x05");
  Write("\x06");
  EXPECT_EQ(Read(19), Frame("D0770101010C0008"));
  Write("\x06");
  EXPECT_EQ(target.Requests(), std::vector<std::string>{"90770100010C0000"});
}

TEST_F(SetupTargetTest, ScriptLines) {
  std::string error;
  for (const char* line : {"firmware 12.99", "os VRTX", "codepage 3", "bus-address 0x21", "fault no-ack 2",
                           "reboot-silence 10", "# comment", "", "text 7720 label-room"})
    EXPECT_TRUE(target.ApplyScriptLine(line, &error)) << line << ": " << error;
  EXPECT_EQ(model.Text("970C"), "12.99");
  EXPECT_EQ(model.Text("7786"), "VRTX");
  EXPECT_EQ(model.Number("010C"), 3u);
  EXPECT_EQ(model.BusAddress(), "21");
  EXPECT_EQ(model.Text("7720"), "label-room");
  for (const char* line : {"fault nothing", "fault nak 0", "codepage x", "item 12 00", "jump"})
    EXPECT_FALSE(target.ApplyScriptLine(line, &error)) << line;
  // Two enquiries go unanswered, the third is granted.
  for (int i = 0; i < 2; ++i) {
    Write("\x05");
    EXPECT_EQ(Read(1, 300), "");
  }
  Write("\x05");
  EXPECT_EQ(Read(1), "\x06");
}

}  // namespace

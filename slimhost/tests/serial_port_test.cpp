// The serial port: link-set validation, the line settings of each set, timed
// reads.
#include <cstdio>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/pty.h"
#include "ports/serial/lumo58_serial.h"
#include "common/slim_errors.h"
#include "slim_test_support.h"

namespace {

// Link settings go under section COM1, the section that port number 1 reads, so the tests below
// use that number throughout.
class SerialPortTest : public SlimTest {
 protected:
  SerialPortTest() {
    const std::string file = Lumo58LinkFilePath();
    // Writing a profile string creates a missing file but not a missing folder, so the folder has
    // to exist before the first WriteKey.
    platform::create_directories(file.substr(0, file.find_last_of('\\')));
  }
  void WriteKey(const char* key, const char* value) {
    // A failed assertion here returns only from this helper: the test is marked failed, yet its
    // body runs on.
    ASSERT_TRUE(platform::WritePrivateProfileStringA("COM1", key, value, Lumo58LinkFilePath().c_str()));
  }
};

TEST_F(SerialPortTest, LinkSetValidation) {
  struct Case {
    const char* key;
    const char* value;
    WORD result;
  } cases[] = {
      {nullptr, nullptr, 0},
      {"Baudrate", "19200", SLIM_ERR_PORT},
      {"Parit\xE4t", "2", SLIM_ERR_PORT},
      {"RtsCts", "0", SLIM_ERR_PORT},
      {"BaudrateInd", "4800", SLIM_ERR_PORT},
      {"Parit\xE4tInd", "0", SLIM_ERR_PORT},
      {"DatenbitsInd", "7", SLIM_ERR_PORT},
      {"BaudrateInd", "38400", 0},
      {"BaudratePix", "4800", 0},  // the pixel set is not checked
      {"RtsCtsPix", "0", 0},
  };
  for (const Case& c : cases) {
    // Each case must see the defaults plus its own key. If the file stayed, the refused Baudrate
    // of 19200 would still be there and the later cases that expect 0 would fail.
    std::remove(platform::to_native_path(Lumo58LinkFilePath()).c_str());
    if (c.key) WriteKey(c.key, c.value);
    EXPECT_EQ(ValidateLumo58LinkSets(ReadLumo58LinkSets(Lumo58LinkFilePath(), 1)), c.result)
        << (c.key ? c.key : "defaults") << "=" << (c.value ? c.value : "");
  }
}

TEST_F(SerialPortTest, InitFailsOnAnInvalidSetOrAMissingPort) {
  CLumo58Serial port;
  port.SetPortNumber(1);
  EXPECT_EQ(port.Init(), SLIM_ERR_PORT);  // no COM1
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(1));
  // The port now exists, so the rate of 4800 is the one reason left for Init to fail.
  WriteKey("BaudrateInd", "4800");
  EXPECT_EQ(port.Init(), SLIM_ERR_PORT);
  port.Exit();
  // The same object is initialised again and picks up 57600, so Init reads the link file on each
  // call.
  WriteKey("BaudrateInd", "57600");
  EXPECT_EQ(port.Init(), 0);
  EXPECT_NE(port.GetFileHandle(), 0u);
  EXPECT_EQ(pty.baud_rate(), 57600u);
}

TEST_F(SerialPortTest, HandshakeOnlyOnTheEpsonAndPixelSets) {
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(1));
  CLumo58Serial port;
  port.SetPortNumber(1);
  ASSERT_EQ(port.Init(), 0);
  platform::SerialSettings s;
  ASSERT_TRUE(pty.line_settings(&s));
  EXPECT_FALSE(s.outx_cts_flow);  // set 2 never, even with RtsCtsInd = 1
  // A rate of -1 keeps the set's own rate, here 9600; the 19200 passed below replaces the set's
  // rate.
  EXPECT_EQ(port.Set(LUMO58_SET_EPSON, -1), 0);
  ASSERT_TRUE(pty.line_settings(&s));
  EXPECT_TRUE(s.outx_cts_flow);
  EXPECT_EQ(s.baud_rate, 9600u);
  EXPECT_EQ(port.Set(LUMO58_SET_INDUSTRY, 19200), 0);
  ASSERT_TRUE(pty.line_settings(&s));
  EXPECT_FALSE(s.outx_cts_flow);
  EXPECT_EQ(s.baud_rate, 19200u);
  DWORD rate = 0;
  EXPECT_EQ(port.GetBaudRate(&rate), 0);
  EXPECT_EQ(rate, 19200u);
  // Asked by set, the port still reports the configured 115200; the override to 19200 shows only
  // in the current rate.
  EXPECT_EQ(port.GetBaudRate(LUMO58_SET_INDUSTRY), 115200u);
}

TEST_F(SerialPortTest, ReadsAndWritesWithinTheTimeOut) {
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(1));
  CLumo58Serial port;
  port.SetPortNumber(1);
  ASSERT_EQ(port.Init(), 0);
  BYTE byte = 0x55;
  WORD r = 0;
  EXPECT_EQ(port.Read(&byte, 1, 50, &r), 0u);
  EXPECT_EQ(r, SLIM_ERR_TIMEOUT);
  // A terminal in line mode would take 0x17 as its word-erase key, so receiving it also depends on
  // raw mode.
  ASSERT_TRUE(pty.write("\x17"));
  EXPECT_EQ(port.Read(&byte, 1, 1000, &r), 1u);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(byte, 0x17);
  const BYTE frame[] = {0x01, 0x30, 0x17};
  EXPECT_EQ(port.Write(frame, 3, 1000, &r), 3u);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(pty.read_until_quiet(50), std::string("\x01\x30\x17", 3));
  // A closed port answers 300, never success without data.
  port.Exit();
  EXPECT_EQ(port.Write(frame, 3, 100, &r), 0u);
  EXPECT_EQ(r, SLIM_ERR_PORT);
  EXPECT_EQ(port.Read(&byte, 1, 100, &r), 0u);
  EXPECT_EQ(r, SLIM_ERR_PORT);
}

}  // namespace

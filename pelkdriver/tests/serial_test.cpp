// The COM port: names, the settings file, the line as it is set up, reads, writes
// and the closed port, against a pseudo-terminal mapped as COM3.
#include "pelkdriver/serial.h"

#include <gtest/gtest.h>

#include <fstream>

#include "pelk_test_support.h"
#include "platform/pty.h"

using namespace nsKelvPelkDriver;

namespace {

// Drives one CSerial against a pseudo-terminal mapped as COM3, so a test can look at both ends:
// result codes, settings and log text on the port side, raw bytes and line speed on the terminal
// side. SetUp maps the terminal but leaves the port closed; tests that need it open call Init
// themselves, since others check the object before an open or with names that must fail. Settings
// files are written under the temporary root and passed on by their Windows path. The fixture's
// objects go in reverse order, so the port is destroyed before the terminal, the log and the root.
class PelkSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.valid());
    ASSERT_TRUE(pty.map_as(3));
  }
  // Writes a settings file under the root and answers its Windows path.
  std::u16string Settings(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Each call replaces the former file, and binary mode keeps the \r\n pairs
    // as given.
    std::ofstream(root.native("C:\\COMPortSettings.ini"), std::ios::binary) << text;
    return u"C:\\COMPortSettings.ini";
  }

  platform::TestRoot root;
  pelktest::CapturedLog log;
  platform::PseudoTerminal pty;
  CSerial serial;
};

TEST_F(PelkSerialTest, SettingsFileAndItsDefaults) {
  struct Case {
    const char* file;  // null: no file given
    CComPortSettings expected;
  };
  const CComPortSettings defaults;
  // Stands for a file with a [COMPORT] section alone: 9600 and parity 2 come from the file, while
  // the time-outs must keep their defaults.
  CComPortSettings noTimeouts;
  noTimeouts.BaudRate = 9600;
  noTimeouts.Parity = 2;
  CComPortSettings shortReads = defaults;
  shortReads.ReadIntervalTimeout = 20;
  shortReads.ReadTotalTimeoutConstant = 250;
  shortReads.WriteTimeoutConstant = 500;
  // The last file spells the section and its first key in lower case, so it passes only if names
  // are matched without regard to case.
  const Case cases[] = {
      {nullptr, defaults},
      {"", defaults},
      {"[COMPORT]\r\nBaudRate=9600\r\nParity=2\r\n", noTimeouts},
      {"[timeouts]\r\nreadintervaltimeout=20\r\nReadTotalTimeoutConstant=250\r\nWriteTimeoutConstant=500\r\n",
       shortReads},
  };
  for (const Case& c : cases) {
    // One serial object serves all cases, so values must not carry over: after 9600 from the third
    // file, the fourth expects the default rate again. The local string keeps the path alive
    // during the call, and a case without a file passes null, not an empty path.
    const std::u16string path = c.file ? Settings(c.file) : u"";
    ASSERT_EQ(serial.ReadSettings(c.file ? path.c_str() : nullptr), 0);
    const CComPortSettings& s = serial.GetSettings();
    const std::string what = c.file ? c.file : "(none)";
    EXPECT_EQ(s.BaudRate, c.expected.BaudRate) << what;
    EXPECT_EQ(s.Parity, c.expected.Parity) << what;
    EXPECT_EQ(s.StopBits, c.expected.StopBits) << what;
    EXPECT_EQ(s.ByteSize, c.expected.ByteSize) << what;
    EXPECT_EQ(s.ReadIntervalTimeout, c.expected.ReadIntervalTimeout) << what;
    EXPECT_EQ(s.ReadTotalTimeoutConstant, c.expected.ReadTotalTimeoutConstant) << what;
    EXPECT_EQ(s.ReadTotalTimeoutMultiplier, c.expected.ReadTotalTimeoutMultiplier) << what;
    EXPECT_EQ(s.WriteTotalTimeoutMultiplier, c.expected.WriteTotalTimeoutMultiplier) << what;
    EXPECT_EQ(s.WriteTimeoutConstant, c.expected.WriteTimeoutConstant) << what;
  }
  // A missing file reads as all defaults.
  ASSERT_EQ(serial.ReadSettings(u"C:\\nowhere\\COMPortSettings.ini"), 0);
  EXPECT_EQ(serial.GetSettings().BaudRate, 19200);
}

TEST_F(PelkSerialTest, OpenedLineRunsTheSettingsWithRtsCtsHandshake) {
  // Without a file: 19200 baud, 8 data bits, no parity, one stop bit.
  ASSERT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, nullptr), 0);
  platform::SerialSettings line;
  platform::SerialTimeouts timeouts;
  ASSERT_TRUE(serial.GetLineState(&line, &timeouts));
  EXPECT_EQ(line.baud_rate, 19200u);
  EXPECT_EQ(line.byte_size, 8);
  EXPECT_EQ(line.parity, platform::NOPARITY);
  EXPECT_EQ(line.stop_bits, platform::ONESTOPBIT);
  EXPECT_TRUE(line.outx_cts_flow);
  EXPECT_EQ(line.rts_control, platform::RTS_CONTROL_HANDSHAKE);
  EXPECT_EQ(line.dtr_control, platform::DTR_CONTROL_DISABLE);
  EXPECT_FALSE(line.out_x);
  EXPECT_EQ(timeouts.read_interval, 100u);
  EXPECT_EQ(timeouts.read_total_constant, 1000u);
  EXPECT_EQ(timeouts.write_total_constant, 1000u);
  // Asked at the terminal's end, this shows that the rate reached the line and is not merely
  // stored in the object.
  EXPECT_EQ(pty.baud_rate(), 19200u);
  EXPECT_EQ(serial.GetPortNumber(), 3);
  EXPECT_TRUE(log.Has("Set COM-Port >3< parameter: Bautrate >19200<, DataBits >8<, Parity >0<, StopBits >0<"))
      << log.text();
  // The settings are held in milliseconds but logged in seconds with three decimals: 100 becomes
  // 0.100 and 1000 becomes 1.000.
  EXPECT_TRUE(log.Has("Set COM-Port >3< timeouts: ReadIntervalTimeout >0.100< sec, ReadTotalTimeoutConstant >1.000< "
                      "sec, ReadTotalTimeoutMultiplier >0.000< sec, WriteTotalTimeoutMultiplier >0.000< sec, "
                      "WriteTimeoutConstant >1.000< sec"))
      << log.text();

  // A second open leaves the open port alone.
  EXPECT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, nullptr), PELK_ALREADY_OPEN);
  EXPECT_TRUE(log.Has("COM-Port >3< already open"));
  EXPECT_TRUE(serial.IsOpen());

  // A handshake mode outside 0 to 3 changes nothing.
  EXPECT_EQ(serial.SetHandshake(4), PELK_E_INVALIDARG);
  // The time-outs are not needed here, so null is passed for them. RTS must still be in handshake
  // mode, which shows that the refused mode 4 left the line as it was.
  ASSERT_TRUE(serial.GetLineState(&line, nullptr));
  EXPECT_EQ(line.rts_control, platform::RTS_CONTROL_HANDSHAKE);
  EXPECT_EQ(serial.SetHandshake(2), 0);
  ASSERT_TRUE(serial.GetLineState(&line, nullptr));
  // Mode 2 turns on XON/XOFF in both directions and switches the CTS flow control off, so the two
  // kinds of handshake do not run together.
  EXPECT_TRUE(line.out_x && line.in_x);
  EXPECT_FALSE(line.outx_cts_flow);

  // The port must be closed first, because Init on an open port ends in PELK_ALREADY_OPEN and
  // would never apply the file's rate.
  ASSERT_EQ(serial.Exit(), 0);
  // With a file: its rate.
  const std::u16string path = Settings("[COMPORT]\r\nBaudRate=9600\r\n");
  ASSERT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, path.c_str()), 0);
  EXPECT_EQ(pty.baud_rate(), 9600u);
}

TEST_F(PelkSerialTest, PortNames) {
  struct Case {
    const char16_t* name;
    std::int32_t result;
    const char* logged;
  };
  // The first three names fail while being parsed: the COM prefix must be in capitals, and what
  // follows must be a number, so an empty rest is refused too. COM12 parses well and fails only at
  // the open, as just COM3 is mapped, hence its different code.
  const Case cases[] = {
      {u"\\\\.\\com3", PELK_INVALID_ARGUMENT, "COM-Port notation is wrong >\\\\.\\com3<"},
      {u"\\\\.\\COMx", PELK_INVALID_ARGUMENT, "COM-Port is not numeric >x<"},
      {u"\\\\.\\COM", PELK_INVALID_ARGUMENT, "COM-Port is not numeric ><"},
      {u"\\\\.\\COM12", PELK_PORT_OPEN_FAILED, "CreateFile() COM-Port >12< error >"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serial.Init(c.name, 2048, 2048, nullptr), c.result) << pelktest::Narrow(c.name);
    EXPECT_TRUE(log.Has(c.logged)) << c.logged << "\n" << log.text();
    EXPECT_FALSE(serial.IsOpen());
  }
  // The parsed number stays in the object even though the open failed; 12 comes from the last
  // case.
  EXPECT_EQ(serial.GetPortNumber(), 12);
  EXPECT_EQ(serial.Init(nullptr, 2048, 2048, nullptr), PELK_NULL_ARGUMENT);
  // A failed open leaves the object ready for the next one.
  EXPECT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, nullptr), 0);
}

TEST_F(PelkSerialTest, ReadsAndWritesUnderTheTimeouts) {
  // Shortens the total read time-out from 1000 to 200 ms, so the read on a silent line further
  // down ends sooner. The interval time-out keeps its default of 100 ms.
  const std::u16string path = Settings("[TIMEOUTS]\r\nReadTotalTimeoutConstant=200\r\n");
  ASSERT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, path.c_str()), 0);

  // The closing zero byte proves that Write goes by the count and does not stop at a NUL. For the
  // same reason the comparison below builds its string with an explicit length of 4.
  const unsigned char out[] = {0x01, 'A', 0x03, 0x00};
  std::uint32_t written = 0;
  ASSERT_EQ(serial.Write(out, 4, &written), 0);
  EXPECT_EQ(written, 4u);
  std::string seen(4, '\0');
  DWORD got = 0;
  ASSERT_TRUE(pty.read_for(seen.data(), 4, &got, 5000));
  EXPECT_EQ(seen, std::string(reinterpret_cast<const char*>(out), 4));
  EXPECT_TRUE(log.Has("Sending data ><SOH>A<ETX><NUL>< to COM-Port >3<")) << log.text();

  // The read ends once the line is quiet after the bytes, with what came.
  ASSERT_TRUE(pty.write(std::string("\x06\x05", 2)));
  unsigned char in[16] = {};
  std::uint32_t read = 0;
  // Sixteen bytes are asked for and two are waiting: a short read counts as success, so a caller
  // must look at the count and not just at the result.
  ASSERT_EQ(serial.Read(in, 16, &read), 0);
  EXPECT_EQ(read, 2u);
  EXPECT_EQ(in[0], 0x06);
  EXPECT_EQ(in[1], 0x05);

  // Nothing on the line: 0 with no byte after the total time-out.
  ASSERT_EQ(serial.Read(in, 16, &read), 0);
  EXPECT_EQ(read, 0u);

  // The port is open here, so these codes come from the arguments themselves: a count of zero and
  // a null buffer are told apart.
  EXPECT_EQ(serial.Write(out, 0, &written), PELK_INVALID_ARGUMENT);
  EXPECT_EQ(serial.Write(nullptr, 1, &written), PELK_NULL_ARGUMENT);
}

TEST_F(PelkSerialTest, ClosedPortRefusesEverythingButOpenAndClose) {
  unsigned char buffer[4] = {1, 2, 3, 4};
  std::uint32_t n = 0;
  // Closing a port that was never opened succeeds, so callers may call Exit without checking
  // first.
  EXPECT_EQ(serial.Exit(), 0);
  EXPECT_EQ(serial.Read(buffer, 4, &n), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.Write(buffer, 4, &n), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.PurgeComm(0xF), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.CancelIo(), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.SetHandshake(1), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.SetTimeouts(), PELK_PORT_CLOSED);
  EXPECT_EQ(serial.SetParameter(19200, 8, 0, 0), PELK_PORT_CLOSED);
  // Opens and closes once, to show that a port closed after use refuses a write just like one
  // never opened.
  ASSERT_EQ(serial.Init(u"\\\\.\\COM3", 2048, 2048, nullptr), 0);
  EXPECT_EQ(serial.Exit(), 0);
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_EQ(serial.Write(buffer, 4, &n), PELK_PORT_CLOSED);
}

}  // namespace

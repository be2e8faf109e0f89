// SerialPort against a pseudo-terminal mapped as COM3 in a fresh machine root.
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/pty.h"
#include "platform/serial.h"
#include "platform/test_root.h"
#include "testkit/wait.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// "Ends promptly" allowance: generous, for slow sanitizer runs.
constexpr auto kPrompt = 5s;

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.valid());
    ASSERT_TRUE(pty.map_as(3));
  }
  void open_port() { ASSERT_TRUE(port.open("\\\\.\\COM3")) << last_error(); }

  // Starts a read of `size` bytes with no time limit on another thread and
  // returns once that thread is seen blocked in the read.
  std::future<std::pair<bool, DWORD>> blocked_read(DWORD size = 1) {
    reader_ = 0;
    auto read = std::async(std::launch::async, [this, size] {
      reader_ = testkit::CurrentThreadId();
      std::string buf(size, '\0');
      DWORD got = 0;
      const bool ok = port.read_for(buf.data(), size, &got, INFINITE);
      return std::pair{ok, ok ? ERROR_SUCCESS : last_error()};
    });
    EXPECT_TRUE(testkit::WaitUntil([&] { return reader_ != 0 && testkit::ThreadIsBlocked(reader_); }));
    return read;
  }

  TestRoot root;
  PseudoTerminal pty;
  SerialPort port;
  std::atomic<pid_t> reader_{0};
};

std::string all_byte_values() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_F(SerialPortTest, EveryByteValueCrossesBothWaysUnchangedEvenFromACookedLine) {
  // Leave the line as a login terminal would have it: the port must make it raw.
  termios t;
  ASSERT_EQ(tcgetattr(pty.master_fd(), &t), 0);
  t.c_iflag |= ICRNL | IXON | IXOFF | ISTRIP | INLCR;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  ASSERT_EQ(tcsetattr(pty.master_fd(), TCSANOW, &t), 0);
  open_port();

  const std::string bytes = all_byte_values() + all_byte_values();
  DWORD n = 0;
  ASSERT_TRUE(port.write(bytes.data(), static_cast<DWORD>(bytes.size()), &n));
  EXPECT_EQ(n, bytes.size());
  std::string seen(bytes.size(), '\0');
  ASSERT_TRUE(pty.read_for(seen.data(), static_cast<DWORD>(seen.size()), &n, 5000));
  EXPECT_EQ(seen.substr(0, n), bytes);

  ASSERT_TRUE(pty.write(bytes));
  std::string got(bytes.size(), '\0');
  ASSERT_TRUE(port.read_for(got.data(), static_cast<DWORD>(got.size()), &n, 5000));
  EXPECT_EQ(got.substr(0, n), bytes);
  // Nothing echoed back to the device.
  EXPECT_EQ(pty.read_until_quiet(50), "");
}

TEST_F(SerialPortTest, LineSettingsAreSeenOnTheOtherSide) {
  open_port();
  const struct {
    DWORD rate;
    BYTE bits, parity, stop;
  } cases[] = {
      {9600, 8, NOPARITY, ONESTOPBIT},   {38400, 7, EVENPARITY, ONESTOPBIT}, {115200, 8, ODDPARITY, TWOSTOPBITS},
      {19200, 8, MARKPARITY, ONESTOPBIT}, {57600, 7, SPACEPARITY, TWOSTOPBITS}, {14400, 6, NOPARITY, ONESTOPBIT},
      {250000, 5, EVENPARITY, ONE5STOPBITS},
  };
  for (const auto& c : cases) {
    SerialSettings s;
    ASSERT_TRUE(port.get_state(&s));
    s.baud_rate = c.rate;
    s.byte_size = c.bits;
    s.parity = c.parity;
    s.stop_bits = c.stop;
    ASSERT_TRUE(port.set_state(s)) << c.rate << " " << last_error();
    // A pseudo-terminal keeps rate and stop bits; it always shows 8 data bits
    // and no parity (those are checked in the termios encoding test).
    SerialSettings line;
    ASSERT_TRUE(pty.line_settings(&line));
    EXPECT_EQ(line.baud_rate, c.rate);
    EXPECT_EQ(line.stop_bits == ONESTOPBIT, c.stop == ONESTOPBIT) << c.rate;
    SerialSettings back;
    ASSERT_TRUE(port.get_state(&back));
    EXPECT_EQ(back.baud_rate, c.rate);
    EXPECT_EQ(back.byte_size, c.bits);
    EXPECT_EQ(back.parity, c.parity);
    EXPECT_EQ(back.stop_bits, c.stop);
  }
  // The master end's own view of a standard rate, as a device program reads it.
  SerialSettings s;
  ASSERT_TRUE(port.get_state(&s));
  s.baud_rate = 38400;
  ASSERT_TRUE(port.set_state(s));
  termios t;
  ASSERT_EQ(tcgetattr(pty.master_fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B38400));
  EXPECT_EQ(pty.baud_rate(), 38400u);
}

TEST_F(SerialPortTest, FlowControlSettingsReachTheLine) {
  open_port();
  SerialSettings s;
  ASSERT_TRUE(port.get_state(&s));
  s.outx_cts_flow = true;
  s.rts_control = RTS_CONTROL_HANDSHAKE;
  ASSERT_TRUE(port.set_state(s));
  SerialSettings line;
  ASSERT_TRUE(pty.line_settings(&line));
  EXPECT_TRUE(line.outx_cts_flow);
  EXPECT_FALSE(line.out_x);

  s.outx_cts_flow = false;
  s.rts_control = RTS_CONTROL_DISABLE;
  s.out_x = s.in_x = true;
  ASSERT_TRUE(port.set_state(s));
  ASSERT_TRUE(pty.line_settings(&line));
  EXPECT_FALSE(line.outx_cts_flow);
  EXPECT_TRUE(line.out_x);
  EXPECT_TRUE(line.in_x);
}

TEST_F(SerialPortTest, BadSettingsAreRefusedAndChangeNothing) {
  open_port();
  SerialSettings good;
  ASSERT_TRUE(port.get_state(&good));
  good.baud_rate = 19200;
  ASSERT_TRUE(port.set_state(good));
  auto with = [&](auto change) {
    SerialSettings s = good;
    s.baud_rate = 57600;  // would show if anything were applied
    change(s);
    return s;
  };
  const SerialSettings bad[] = {
      with([](SerialSettings& s) { s.baud_rate = 0; }),
      with([](SerialSettings& s) { s.byte_size = 4; }),
      with([](SerialSettings& s) { s.byte_size = 9; }),
      with([](SerialSettings& s) { s.parity = 5; }),
      with([](SerialSettings& s) { s.stop_bits = 3; }),
      with([](SerialSettings& s) { s.stop_bits = ONE5STOPBITS; }),  // 8 data bits
      with([](SerialSettings& s) { s.byte_size = 5, s.stop_bits = TWOSTOPBITS; }),
      with([](SerialSettings& s) { s.dtr_control = 3; }),
      with([](SerialSettings& s) { s.rts_control = 4; }),
  };
  for (const SerialSettings& s : bad) {
    set_last_error(0);
    EXPECT_FALSE(port.set_state(s));
    EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(pty.baud_rate(), 19200u);
  }
  SerialSettings back;
  ASSERT_TRUE(port.get_state(&back));
  EXPECT_EQ(back.baud_rate, 19200u);
}

TEST_F(SerialPortTest, OpenIsExclusiveAndNamesMustMapToADevice) {
  open_port();
  EXPECT_EQ(port.device_path(), root.path() + "/dev/COM3");
  SerialPort other;
  EXPECT_FALSE(other.open("COM3"));
  EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(port.open("COM3"));
  EXPECT_EQ(last_error(), ERROR_BUSY);

  for (const char* name : {"COM4", "LPT1", "COM3\\..\\COM3", "\\\\.\\COM0"}) {
    SerialPort p;
    EXPECT_FALSE(p.open(name)) << name;
    EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND) << name;
  }
  // A map entry that is no terminal is no port.
  std::ofstream(root.path() + "/dev/COM5") << "x";
  SerialPort file_port;
  EXPECT_FALSE(file_port.open("COM5"));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(port.close());
  EXPECT_FALSE(port.close());
  EXPECT_EQ(last_error(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(other.open("com3"));
}

TEST_F(SerialPortTest, BlockedReadEndsPromptlyOnCancelAndStaysCancelledUntilReset) {
  open_port();
  auto read = blocked_read();
  port.cancel();
  ASSERT_EQ(read.wait_for(kPrompt), std::future_status::ready);
  EXPECT_EQ(read.get(), std::pair(false, ERROR_OPERATION_ABORTED));

  BYTE b;
  EXPECT_EQ(port.read_byte(&b, INFINITE), ERROR_OPERATION_ABORTED);
  DWORD n;
  EXPECT_FALSE(port.write("x", 1, &n));
  EXPECT_EQ(last_error(), ERROR_OPERATION_ABORTED);

  port.reset_cancel();
  ASSERT_TRUE(pty.write("\x06"));
  EXPECT_EQ(port.read_byte(&b, 5000), ERROR_SUCCESS);
  EXPECT_EQ(b, 0x06);
}

TEST_F(SerialPortTest, BlockedReadEndsPromptlyWhenTheStopEventIsSet) {
  open_port();
  Event stop(true, false);
  port.set_stop_event(&stop);
  auto read = blocked_read();
  stop.set();
  ASSERT_EQ(read.wait_for(kPrompt), std::future_status::ready);
  EXPECT_EQ(read.get(), std::pair(false, ERROR_OPERATION_ABORTED));
  port.set_stop_event(nullptr);
}

TEST_F(SerialPortTest, PurgeAbortEndsOnlyTheReadInProgress) {
  open_port();
  auto read = blocked_read();
  // A purge ends only a read that has begun: one made before the read thread got
  // into the port would leave the read waiting, so purge until the read has ended.
  const auto deadline = std::chrono::steady_clock::now() + kPrompt;
  do {
    ASSERT_TRUE(port.purge(PURGE_RXABORT | PURGE_RXCLEAR));
  } while (read.wait_for(20ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(read.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(read.get(), std::pair(false, ERROR_OPERATION_ABORTED));
  ASSERT_TRUE(pty.write("A"));
  BYTE b = 0;
  EXPECT_EQ(port.read_byte(&b, 5000), ERROR_SUCCESS);
  EXPECT_EQ(b, 'A');

  EXPECT_FALSE(port.purge(0x10));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
}

TEST_F(SerialPortTest, PurgeClearDropsQueuedInput) {
  open_port();
  ASSERT_TRUE(pty.write("abc"));
  SerialStatus st;
  DWORD errors = 1;
  EXPECT_TRUE(testkit::WaitUntil([&] { return port.clear_error(&errors, &st) && st.in_queue >= 3; }));
  EXPECT_EQ(st.in_queue, 3u);
  EXPECT_EQ(errors, 0u);  // a pseudo-terminal makes no line errors
  ASSERT_TRUE(port.purge(PURGE_RXCLEAR | PURGE_TXCLEAR));
  BYTE b;
  EXPECT_EQ(port.read_byte(&b, 0), WAIT_TIMEOUT);
}

// What a write handed to a pseudo-terminal is already at the other end, as bytes a
// line has sent: clearing the output right after the write (a sequence that gives
// up after acknowledging) must not take them back.
TEST_F(SerialPortTest, PurgeAfterAWriteKeepsWhatThePseudoTerminalCarries) {
  open_port();
  DWORD written = 0;
  ASSERT_TRUE(port.write("\x06", 1, &written));
  ASSERT_TRUE(port.purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
  char seen[4] = {};
  DWORD n = 0;
  ASSERT_TRUE(pty.read_for(seen, 1, &n, 5000));
  EXPECT_EQ(std::string(seen, n), "\x06");
}

TEST_F(SerialPortTest, TimedReadsAnswerWhatCameInTime) {
  open_port();
  ASSERT_TRUE(pty.write("ab"));
  char buf[8];
  DWORD n = 99;
  // Waits for all 5, gives up at the time-out with the 2 that came.
  ASSERT_TRUE(port.read_for(buf, 5, &n, 300));
  EXPECT_EQ(std::string(buf, n), "ab");
  BYTE b;
  EXPECT_EQ(port.read_byte(&b, 50), WAIT_TIMEOUT);

  struct Case {
    SerialTimeouts t;
    const char* sent;
    DWORD ask;
    const char* expect;
  };
  const Case cases[] = {
      {{MAXDWORD, 0, 0, 0, 0}, "xyz", 8, "xyz"},              // what is there, at once
      {{MAXDWORD, 0, 0, 0, 0}, "", 8, ""},                    // nothing there: empty at once
      {{MAXDWORD, MAXDWORD, 200, 0, 0}, "", 8, ""},           // nothing within the constant
      {{MAXDWORD, MAXDWORD, 60000, 0, 0}, "q", 8, "q"},       // first bytes end it
      {{50, 0, 0, 0, 0}, "12345", 8, "12345"},                // quiet after bytes ends it
      {{0, 10, 100, 0, 0}, "k", 8, "k"},                      // total time-out
      {{0, 0, 0, 0, 0}, "full", 4, "full"},                   // no time-outs: all bytes
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(port.set_timeouts(c.t));
    if (*c.sent) {
      ASSERT_TRUE(pty.write(c.sent));
      // Let the bytes reach the port's queue, so "what is there" includes them.
      SerialStatus st;
      EXPECT_TRUE(testkit::WaitUntil(
          [&] { return port.clear_error(nullptr, &st) && st.in_queue >= std::strlen(c.sent); }));
    }
    n = 99;
    ASSERT_TRUE(port.read(buf, c.ask, &n));
    EXPECT_EQ(std::string(buf, n), c.expect) << c.t.read_interval << "/" << c.t.read_total_constant;
  }
}

TEST_F(SerialPortTest, LargeWritesArriveWholeAndWriteTimeoutsEndThem) {
  open_port();
  std::string big(256 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 256);
  auto reader = std::async(std::launch::async, [&] {
    std::string got(big.size(), '\0');
    DWORD n = 0;
    pty.read_for(got.data(), static_cast<DWORD>(got.size()), &n, 30000);
    got.resize(n);
    return got;
  });
  DWORD n = 0;
  ASSERT_TRUE(port.write(big.data(), static_cast<DWORD>(big.size()), &n));
  EXPECT_EQ(n, big.size());
  EXPECT_TRUE(port.drain());
  EXPECT_EQ(reader.get(), big);

  // Nobody reads now: the queues fill and the write time-out ends the write.
  ASSERT_TRUE(port.set_timeouts({0, 0, 0, 0, 200}));
  n = 0;
  ASSERT_TRUE(port.write(big.data(), static_cast<DWORD>(big.size()), &n));
  EXPECT_LT(n, big.size());
}

TEST_F(SerialPortTest, LineCallsThatAPseudoTerminalIgnoresSucceed) {
  open_port();
  EXPECT_TRUE(port.set_break());
  EXPECT_TRUE(port.clear_break());
  for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS}) EXPECT_TRUE(port.escape(f)) << f;
  EXPECT_FALSE(port.escape(7));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(port.setup_queues(2048, 2048));
  EXPECT_TRUE(port.set_event_mask(EV_RXCHAR | EV_RXFLAG));
  DWORD mask = 0;
  EXPECT_TRUE(port.get_event_mask(&mask));
  EXPECT_EQ(mask, EV_RXCHAR | EV_RXFLAG);
}

TEST_F(SerialPortTest, CallsOnAClosedPortFailWithInvalidHandle) {
  BYTE b;
  DWORD n;
  SerialSettings s;
  EXPECT_EQ(port.read_byte(&b, 0), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(port.write("x", 1, &n));
  EXPECT_EQ(last_error(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(port.get_state(&s));
  EXPECT_FALSE(port.purge(PURGE_RXCLEAR));
  EXPECT_EQ(last_error(), ERROR_INVALID_HANDLE);
}

TEST_F(SerialPortTest, CloseEndsAReadBlockedInAnotherThread) {
  open_port();
  auto read = blocked_read();
  ASSERT_TRUE(port.close());
  ASSERT_EQ(read.wait_for(kPrompt), std::future_status::ready);
  EXPECT_EQ(read.get(), std::pair(false, ERROR_OPERATION_ABORTED));
  // The line can be opened again at once.
  open_port();
}

TEST(SerialPortLine, ReadFailsOnceTheDeviceSideIsGone) {
  TestRoot root;
  SerialPort port;
  {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.map_as(2));
    ASSERT_TRUE(port.open("COM2"));
  }
  BYTE b;
  EXPECT_EQ(port.read_byte(&b, 5000), ERROR_BROKEN_PIPE);
  // The map entry went with the terminal.
  SerialPort again;
  EXPECT_FALSE(again.open("COM2"));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace platform

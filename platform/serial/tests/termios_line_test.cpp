// The Windows line-setting numbers in termios flags, and back.
#include <asm/termbits.h>
#include <gtest/gtest.h>

#include "../src/termios_line.h"

namespace platform::detail {
namespace {

// Checks encode_line and decode_line on LineFlags records in memory, with no device open, so
// character sizes and parities that a pseudo-terminal would not show can be tested. Settings are
// encoded over flags that already hold other values, the resulting bits are compared with the
// kernel's constants, and some results are decoded into a fresh SerialSettings to prove the way
// back.
TEST(TermiosLine, WindowsNumbersMapToTermiosFlagsAndBack) {
  const struct {
    BYTE bits, parity, stop;
    unsigned flags;  // CSIZE, parity and stop flags expected
  } cases[] = {
      {8, NOPARITY, ONESTOPBIT, CS8},
      {7, ODDPARITY, ONESTOPBIT, CS7 | PARENB | PARODD},
      {7, EVENPARITY, TWOSTOPBITS, CS7 | PARENB | CSTOPB},
      {8, MARKPARITY, ONESTOPBIT, CS8 | PARENB | CMSPAR | PARODD},
      {8, SPACEPARITY, ONESTOPBIT, CS8 | PARENB | CMSPAR},
      {6, NOPARITY, TWOSTOPBITS, CS6 | CSTOPB},
      {5, EVENPARITY, ONE5STOPBITS, CS5 | PARENB | CSTOPB},
  };
  for (const auto& c : cases) {
    SerialSettings s;
    s.byte_size = c.bits;
    s.parity = c.parity;
    s.stop_bits = c.stop;
    s.parity_check = c.parity != NOPARITY;
    LineFlags f;
    f.cflag = CREAD | CLOCAL | PARODD | CSTOPB | CS8;  // stale bits must go, others stay
    encode_line(s, &f);
    // The mask includes bits that must be clear, so the stale PARODD and CSTOPB fail the 8N1 row
    // if they survive.
    EXPECT_EQ(f.cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags) << int(c.parity);
    EXPECT_EQ(f.cflag & (CREAD | CLOCAL), unsigned{CREAD | CLOCAL});
    EXPECT_EQ((f.iflag & INPCK) != 0, s.parity_check);
    SerialSettings back;
    decode_line(f, &back);
    EXPECT_EQ(back.byte_size, c.bits);
    EXPECT_EQ(back.parity, c.parity);
    EXPECT_EQ(back.stop_bits, c.stop);
    EXPECT_EQ(back.parity_check, s.parity_check);
  }
}

TEST(TermiosLine, StandardRatesUseTheirCodesOthersTheFreeForm) {
  const struct {
    DWORD rate;
    unsigned code;
  } cases[] = {{9600, B9600}, {19200, B19200}, {115200, B115200}, {14400, BOTHER}, {250000, BOTHER}};
  for (const auto& c : cases) {
    SerialSettings s;
    s.baud_rate = c.rate;
    LineFlags f;
    // An old rate code must be cleared, not merged: in octal, B38400 | B9600 is 017 | 015 = 017,
    // which would still read as 38400.
    f.cflag = B38400;
    encode_line(s, &f);
    EXPECT_EQ(f.cflag & CBAUD, c.code) << c.rate;
    EXPECT_EQ(f.speed, c.rate);
  }
}

TEST(TermiosLine, FlowControlFlags) {
  SerialSettings s;
  LineFlags f;
  s.rts_control = RTS_CONTROL_HANDSHAKE;  // either half of the handshake switches it on
  encode_line(s, &f);
  EXPECT_TRUE(f.cflag & CRTSCTS);
  s.rts_control = RTS_CONTROL_ENABLE;
  s.outx_cts_flow = true;
  encode_line(s, &f);
  EXPECT_TRUE(f.cflag & CRTSCTS);
  SerialSettings back;
  decode_line(f, &back);
  EXPECT_TRUE(back.outx_cts_flow);
  // RTS was only enabled here, yet it comes back as handshake, because CRTSCTS stands for both
  // halves.
  EXPECT_EQ(back.rts_control, RTS_CONTROL_HANDSHAKE);

  s.outx_cts_flow = false;
  s.out_x = true;
  s.xon_char = 0x21;
  // `f` still holds CRTSCTS from the call before, so this also shows that encoding switches it
  // off.
  encode_line(s, &f);
  EXPECT_FALSE(f.cflag & CRTSCTS);
  EXPECT_EQ(f.iflag & (IXON | IXOFF), unsigned{IXON});
  EXPECT_EQ(f.start, 0x21);
}

}  // namespace
}  // namespace platform::detail

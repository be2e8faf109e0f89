// termios2 access for serial lines (see termios_line.h).
#include "termios_line.h"

#include <asm/termbits.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <iterator>

namespace platform::detail {
namespace {

// Moves line settings between a descriptor's termios2 record and SerialSettings. read_line and
// write_line do the ioctls, while decode_line and encode_line work on a plain LineFlags copy and
// touch no device. write_line fetches the current record first, lets encode_line change the line
// part, and sends the whole record back, so the local and output modes set by make_raw survive a
// later settings change.
struct RateCode {
  DWORD rate;
  unsigned code;
};
constexpr RateCode kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool get(int fd, termios2* t) { return ::ioctl(fd, TCGETS2, t) == 0; }
bool set(int fd, const termios2& t) { return ::ioctl(fd, TCSETS2, &t) == 0; }
LineFlags to_flags(const termios2& t) { return {t.c_cflag, t.c_iflag, t.c_ospeed, t.c_cc[VSTART], t.c_cc[VSTOP]}; }

}  // namespace

bool make_raw(int fd) {
  termios2 t;
  if (!get(fd, &t)) return false;
  // Each of these could change, drop or act on received bytes: ISTRIP would turn 0x8D into 0x0D,
  // and ICRNL would turn 0x0D into 0x0A. INPCK is not in the list, so parity checking stays as it
  // was.
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON |
                 IXANY | IXOFF | IMAXBEL | IUTF8);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN | XCASE);
  t.c_cflag |= CREAD | CLOCAL;
  // A blocking read waits for one byte and then returns, with no timer between bytes.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return set(fd, t);
}

void decode_line(const LineFlags& t, SerialSettings* s) {
  s->baud_rate = t.speed;
  switch (t.cflag & CSIZE) {
    case CS5: s->byte_size = 5; break;
    case CS6: s->byte_size = 6; break;
    case CS7: s->byte_size = 7; break;
    default: s->byte_size = 8; break;
  }
  if (!(t.cflag & PARENB)) {
    s->parity = NOPARITY;
  } else if (t.cflag & CMSPAR) {
    // CMSPAR changes what PARODD selects: mark or space instead of odd or even.
    s->parity = (t.cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    s->parity = (t.cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  if (t.cflag & CSTOPB) {
    // CSTOPB is a single flag for both longer forms, so the byte size must be decoded before this
    // point to tell 1.5 from 2.
    s->stop_bits = s->byte_size == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  } else {
    s->stop_bits = ONESTOPBIT;
  }
  s->parity_check = (t.iflag & INPCK) != 0;
  const bool rtscts = (t.cflag & CRTSCTS) != 0;
  s->outx_cts_flow = rtscts;
  if (rtscts) {
    s->rts_control = RTS_CONTROL_HANDSHAKE;
  } else if (s->rts_control == RTS_CONTROL_HANDSHAKE) {
    // The flag cannot tell the non-handshake RTS modes apart, so only a leftover handshake is
    // replaced and any other value already in `s` is kept.
    s->rts_control = RTS_CONTROL_ENABLE;
  }
  s->out_x = (t.iflag & IXON) != 0;
  s->in_x = (t.iflag & IXOFF) != 0;
  s->xon_char = static_cast<char>(t.start);
  s->xoff_char = static_cast<char>(t.stop);
}

bool read_line(int fd, SerialSettings* s) {
  termios2 t;
  if (!get(fd, &t)) return false;
  decode_line(to_flags(t), s);
  return true;
}

void encode_line(const SerialSettings& s, LineFlags* flags) {
  LineFlags& t = *flags;
  // With CIBAUD cleared too, the input rate code is B0, which makes input follow the output rate.
  t.cflag &= ~(CBAUD | CIBAUD);
  // A rate outside the table, such as 14400, keeps BOTHER, and the kernel then takes the number
  // from the speed fields.
  unsigned code = BOTHER;
  for (const RateCode& r : kRates) {
    if (r.rate == s.baud_rate) code = r.code;
  }
  t.cflag |= code;
  t.speed = s.baud_rate;

  t.cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr unsigned kSizes[] = {CS5, CS6, CS7, CS8};
  // The index is not checked here, so byte_size must be 5 to 8: 7 gives index 2, CS7.
  t.cflag |= kSizes[s.byte_size - 5];
  switch (s.parity) {
    case ODDPARITY: t.cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.cflag |= PARENB; break;
    case MARKPARITY: t.cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (s.stop_bits != ONESTOPBIT) t.cflag |= CSTOPB;
  if (s.outx_cts_flow || s.rts_control == RTS_CONTROL_HANDSHAKE) t.cflag |= CRTSCTS;

  t.iflag &= ~(INPCK | IXON | IXOFF);
  if (s.parity_check) t.iflag |= INPCK;
  if (s.out_x) t.iflag |= IXON;
  if (s.in_x) t.iflag |= IXOFF;
  t.start = static_cast<unsigned char>(s.xon_char);
  t.stop = static_cast<unsigned char>(s.xoff_char);
}

bool write_line(int fd, const SerialSettings& s) {
  termios2 t;
  if (!get(fd, &t)) return false;
  LineFlags f = to_flags(t);
  encode_line(s, &f);
  t.c_cflag = f.cflag;
  t.c_iflag = f.iflag;
  t.c_ispeed = t.c_ospeed = f.speed;
  t.c_cc[VSTART] = f.start;
  t.c_cc[VSTOP] = f.stop;
  return set(fd, t);
}

bool read_error_counts(int fd, LineErrorCounts* counts) {
  serial_icounter_struct c{};
  if (::ioctl(fd, TIOCGICOUNT, &c) != 0) return false;
  // The casts keep wrapped counters well defined: -1 becomes 0xFFFFFFFF. When the ioctl fails,
  // `counts` is left untouched.
  counts->frame = static_cast<unsigned>(c.frame);
  counts->overrun = static_cast<unsigned>(c.overrun);
  counts->parity = static_cast<unsigned>(c.parity);
  counts->brk = static_cast<unsigned>(c.brk);
  counts->buf_overrun = static_cast<unsigned>(c.buf_overrun);
  return true;
}

}  // namespace platform::detail

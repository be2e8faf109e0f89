// The termios side of a serial line: raw mode, line settings in and out, the
// rate, and the driver's line-error counters. This is the one place that talks
// termios2 (arbitrary rates), so <termios.h> and the kernel's definitions never
// meet in one translation unit. Every function answers false with errno set.
#pragma once
#include "platform/serial.h"

namespace platform::detail {

// The parts of a termios record that carry the line settings.
struct LineFlags {
  unsigned cflag = 0;
  unsigned iflag = 0;
  unsigned speed = 0;  // bit/s
  unsigned char start = 0x11;
  unsigned char stop = 0x13;
};
// Puts the line part of `s` into `flags`, keeping every other flag bit.
void encode_line(const SerialSettings& s, LineFlags* flags);
// Fills the line part of `s` from `flags` (the inverse of encode_line).
void decode_line(const LineFlags& flags, SerialSettings* s);

// Raw line: no translation, echo, signals or XON/XOFF; receiver on, modem status
// lines ignored; reads return what is there. Rate, character format and
// RTS/CTS flow stay as they are.
bool make_raw(int fd);
// Fills the line part of `s`: rate, byte size, parity, stop bits, parity check,
// CTS flow (and RTS handshake with it), XON/XOFF flow and characters.
bool read_line(int fd, SerialSettings* s);
// Applies that line part (values already checked).
bool write_line(int fd, const SerialSettings& s);
// The driver's error counters; false when the device keeps none (a pty).
bool read_error_counts(int fd, LineErrorCounts* counts);

}  // namespace platform::detail

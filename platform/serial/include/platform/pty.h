// A pseudo-terminal pair that stands in for a serial line in tests and in the
// simulated devices. The port's side is the terminal's slave end, reached as
// COM<n> through the machine root's device map (map_as); the device's side is
// this object, which reads and writes the master end.
//
// The object keeps a descriptor of the slave end open for its whole life, so
// the port's side may open and close the line as often as it likes without the
// device's side seeing a hang-up, and so the device's side can read the line
// settings the port's side has set (line_settings, baud_rate): on Linux the
// terminal's settings are one record that both ends see.
//
// Both ends are raw when the pair is made. Linux pseudo-terminals always run with
// 8 data bits and no parity, whatever the port's side sets; rate, stop bits and
// flow control are kept. A pseudo-terminal has no modem-control
// lines, makes no line errors and sends no breaks; the port accepts those calls
// and they change nothing here.
//
// Threads: one thread may read while another writes; cancel() from any thread.
#pragma once
#include <string>
#include <string_view>

#include "platform/serial.h"
#include "platform/wake_signal.h"
#include "platform/wintypes.h"

namespace platform {

class PseudoTerminal {
 public:
  // Makes the pair; valid() tells whether that worked (last error set if not).
  PseudoTerminal();
  // Removes the device-map entry it made and closes both ends.
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool valid() const { return master_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }
  int master_fd() const { return master_; }

  // Points COM<number> of the current machine root's device map at the slave end,
  // replacing an entry that is there. False with the last error set on failure.
  bool map_as(unsigned number);
  // "COM<n>" after map_as, else "".
  const std::string& com_name() const { return com_name_; }

  // Writes every byte to the line.
  bool write(const void* data, DWORD size);
  bool write(std::string_view bytes) { return write(bytes.data(), static_cast<DWORD>(bytes.size())); }
  // Reads up to `size` bytes, waiting up to `timeout_ms` for all of them (as
  // SerialPort::read_for); true also when the time ran out with fewer.
  bool read_for(void* buffer, DWORD size, DWORD* read, DWORD timeout_ms);
  // One byte: ERROR_SUCCESS, WAIT_TIMEOUT or the read's error.
  DWORD read_byte(BYTE* byte, DWORD timeout_ms);
  // Everything that arrives until the line has been quiet for `quiet_ms`.
  std::string read_until_quiet(DWORD quiet_ms);

  // The line as the port's side has set it: rate, stop bits and flow control
  // (data bits and parity read as 8 and none, see above).
  bool line_settings(SerialSettings* settings) const;
  // The line's rate in bit/s, 0 when it cannot be read.
  DWORD baud_rate() const;

  // Ends a blocked read or write, and later ones, until reset_cancel().
  void cancel() { cancel_.set(); }
  void reset_cancel() { cancel_.reset(); }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
  std::string com_name_;
  std::string map_entry_;
  WakeSignal cancel_;
};

}  // namespace platform

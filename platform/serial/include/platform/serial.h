// Serial lines (COM ports) on termios, shaped like the Windows comm calls.
//
// A port is opened by its Windows name, "\\.\COM<n>" or "COM<n>" (n 1 to 255,
// letters in any case); the name is looked up in the machine root's device map,
// which points COM<n> at a device (a real tty or, in tests, a pseudo-terminal).
// The open is exclusive: a second open of the same device fails with
// ERROR_ACCESS_DENIED, as a busy COM port does on Windows.
//
// The line is always raw: no character translation, no echo, no signals, and no
// XON/XOFF characters taken out of the data unless XON/XOFF flow control is asked
// for explicitly in the settings. Every byte value 0x00 to 0xFF passes unchanged.
//
// Line settings use the Windows numbers: parity 0 none, 1 odd, 2 even, 3 mark,
// 4 space; stop bits 0 one, 1 one and a half, 2 two. Errors are Win32 numbers,
// kept in the thread's last error (platform/errors.h) by every call that fails.
//
// Threads: one thread may read while another writes and a third calls purge(),
// clear_error(), the break and line calls or cancel(). Two reads (or two writes)
// at the same time are not supported. Time-outs are measured on the system's
// monotonic clock (the injectable test clock is not used: the waits are real I/O).
//
// Stopping: cancel() ends a read, write or drain blocked in the port at once with
// ERROR_OPERATION_ABORTED, and every later one too, until reset_cancel(). A port
// can also watch a stop Event (set_stop_event), which it then checks at least
// every 50 ms while it blocks. purge() with PURGE_RXABORT or PURGE_TXABORT ends
// only the read or write in progress at that moment.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/wake_signal.h"
#include "platform/wintypes.h"

namespace platform {

inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;

inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;

inline constexpr BYTE DTR_CONTROL_DISABLE = 0;
inline constexpr BYTE DTR_CONTROL_ENABLE = 1;
inline constexpr BYTE DTR_CONTROL_HANDSHAKE = 2;
inline constexpr BYTE RTS_CONTROL_DISABLE = 0;
inline constexpr BYTE RTS_CONTROL_ENABLE = 1;
inline constexpr BYTE RTS_CONTROL_HANDSHAKE = 2;
inline constexpr BYTE RTS_CONTROL_TOGGLE = 3;

// purge() flags.
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// clear_error() bits.
inline constexpr DWORD CE_RXOVER = 0x0001;    // input buffer overflow
inline constexpr DWORD CE_OVERRUN = 0x0002;   // character overrun
inline constexpr DWORD CE_RXPARITY = 0x0004;  // parity error
inline constexpr DWORD CE_FRAME = 0x0008;     // framing error
inline constexpr DWORD CE_BREAK = 0x0010;     // break received

// set_event_mask() bits.
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_RXFLAG = 0x0002;

// escape() functions.
inline constexpr DWORD SETXOFF = 1;
inline constexpr DWORD SETXON = 2;
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;
inline constexpr DWORD SETBREAK = 8;
inline constexpr DWORD CLRBREAK = 9;

inline constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// The line settings (the Windows DCB's fields that a termios line can carry).
//
// On Linux one flag (CRTSCTS) carries both CTS output flow control and RTS
// handshake: either of outx_cts_flow or rts_control == RTS_CONTROL_HANDSHAKE
// switches it on. DSR output flow control and DTR handshake have no termios form;
// they are kept as set but change nothing on the line. RTS toggle acts as RTS on.
// abort_on_error, error_char and evt_char are kept and reported back; of them
// only abort_on_error changes the port's behaviour (see SerialPort::clear_error).
struct SerialSettings {
  DWORD baud_rate = 9600;
  BYTE byte_size = 8;     // 5 to 8
  BYTE parity = NOPARITY;
  BYTE stop_bits = ONESTOPBIT;
  bool parity_check = false;  // check parity on input (INPCK)
  bool outx_cts_flow = false;
  bool outx_dsr_flow = false;
  BYTE dtr_control = DTR_CONTROL_ENABLE;
  BYTE rts_control = RTS_CONTROL_ENABLE;
  bool out_x = false;  // XON/XOFF flow control of the output
  bool in_x = false;   // XON/XOFF flow control of the input
  bool abort_on_error = false;
  char xon_char = 0x11;
  char xoff_char = 0x13;
  char error_char = 0;
  char evt_char = 0;
};

// Read and write time-outs in milliseconds, with the Windows meaning:
// - all read values 0: a read waits until every requested byte has arrived;
// - read_interval MAXDWORD, the others 0: a read returns at once with what is there;
// - read_interval and read_total_multiplier MAXDWORD, read_total_constant between:
//   a read returns at once with what is there, else with the first bytes to
//   arrive, else empty after read_total_constant;
// - otherwise a read ends after read_total_multiplier * count + read_total_constant
//   (when either is set) or read_interval after a byte once bytes have arrived
//   (when set), or when every byte is there.
// A write ends after write_total_multiplier * count + write_total_constant when
// either is set, else when every byte is written.
// A read or write that ends by a time-out succeeds with fewer bytes.
struct SerialTimeouts {
  DWORD read_interval = 0;
  DWORD read_total_multiplier = 0;
  DWORD read_total_constant = 0;
  DWORD write_total_multiplier = 0;
  DWORD write_total_constant = 0;
};

// Bytes waiting in the driver's queues.
struct SerialStatus {
  DWORD in_queue = 0;
  DWORD out_queue = 0;
};

// Counters of line errors as the driver keeps them; a port turns their growth
// into CE_* bits (line_error_bits). Pseudo-terminals keep none.
struct LineErrorCounts {
  std::uint64_t frame = 0;
  std::uint64_t overrun = 0;
  std::uint64_t parity = 0;
  std::uint64_t brk = 0;
  std::uint64_t buf_overrun = 0;
};
DWORD line_error_bits(const LineErrorCounts& before, const LineErrorCounts& after);

// The COM port number named by "\\.\COM<n>" or "COM<n>", or nullopt when the name
// is not of that form (n 1 to 255, no sign, no leading zero, nothing after it).
std::optional<unsigned> com_port_number(std::string_view name);

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the port named `name` for reading and writing. Fails with
  // ERROR_FILE_NOT_FOUND when the name is no COM name or names no device, with
  // ERROR_ACCESS_DENIED when the port is open already, ERROR_BUSY when this
  // object holds a port. The line is made raw; its other settings stay as the
  // device had them, and the time-outs are all 0.
  bool open(std::string_view name);
  // Closes the port (ends blocked calls first). Answers false with
  // ERROR_INVALID_HANDLE when no port is open.
  bool close();
  bool is_open() const { return fd_ >= 0; }
  // The device path the name was mapped to.
  const std::string& device_path() const { return device_; }

  bool get_state(SerialSettings* settings) const;
  // Applies every field. Bad values (rate 0, byte size outside 5 to 8, parity
  // above 4, stop bits above 2, 1.5 stop bits with other than 5 data bits, two
  // stop bits with 5 data bits, line controls out of range) fail with
  // ERROR_INVALID_PARAMETER and change nothing. Any rate the device takes can be
  // set, standard or not.
  bool set_state(const SerialSettings& settings);
  bool get_timeouts(SerialTimeouts* timeouts) const;
  bool set_timeouts(const SerialTimeouts& timeouts);
  // Driver queue sizes: accepted and ignored (the system sizes its own queues).
  bool setup_queues(DWORD in_size, DWORD out_size);
  // Kept only; nothing in this layer waits for comm events.
  bool set_event_mask(DWORD mask);
  bool get_event_mask(DWORD* mask) const;

  // Reads up to `size` bytes under the port's time-outs; `*read` gets the count.
  // True also when a time-out ended the read with fewer bytes.
  bool read(void* buffer, DWORD size, DWORD* read);
  // Reads up to `size` bytes, waiting at most `timeout_ms` (INFINITE: no limit,
  // 0: only what is there) for all of them; the port's time-outs do not apply.
  // True also when the time ran out; `*read` tells how many came.
  bool read_for(void* buffer, DWORD size, DWORD* read, DWORD timeout_ms);
  // One byte within `timeout_ms`: ERROR_SUCCESS, WAIT_TIMEOUT when none came, or
  // the error of a failed read (also kept as the last error).
  DWORD read_byte(BYTE* byte, DWORD timeout_ms);
  // Writes all `size` bytes unless the write time-outs end it sooner (then true
  // with fewer bytes in `*written`).
  bool write(const void* buffer, DWORD size, DWORD* written);
  // Waits until every written byte has left the port (FlushFileBuffers).
  bool drain();

  // PURGE_RXCLEAR/TXCLEAR discard the queued bytes; PURGE_RXABORT/TXABORT end the
  // read/write in progress with ERROR_OPERATION_ABORTED.
  bool purge(DWORD flags);
  // Answers the line errors seen since the last call (CE_* bits) and the queue
  // counts, and clears the errors. While errors are pending on a port whose
  // settings have abort_on_error, reads and writes fail at once with
  // ERROR_OPERATION_ABORTED. Errors are noticed when a read or write starts or
  // wakes and in this call.
  bool clear_error(DWORD* errors, SerialStatus* status);
  bool set_break();
  bool clear_break();
  // SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK, SETXON, SETXOFF. A device
  // without modem-control lines (a pseudo-terminal) accepts the DTR and RTS
  // functions and ignores them.
  bool escape(DWORD function);

  // Ends blocked calls and fails later ones with ERROR_OPERATION_ABORTED until
  // reset_cancel(). Safe from any thread, also while the port is closed.
  void cancel();
  void reset_cancel();
  bool cancelled() const { return cancel_.is_set(); }
  // True while a read is in progress in the port (for callers and tests that
  // must know a reader is blocked before they act).
  bool reading() const { return reading_.load(); }
  // A stop event the port watches while it blocks (null: none). The caller keeps
  // it alive while it is set.
  void set_stop_event(const Event* stop) { stop_event_.store(stop); }

 private:
  class Use;
  // Copies one of the settings guarded by the state lock out to the caller.
  template <typename T>
  bool copy_out(T* out, const T& field) const;
  bool stopping() const;
  // Adds the error bits of the line counters' growth since the last look.
  void collect_errors();
  DWORD io_check();
  FdWait wait(int fd, short events, DWORD ms, const WakeSignal& abort);
  bool read_core(void* buffer, DWORD size, DWORD* got, DWORD total_ms, DWORD interval_ms,
                 bool return_on_first);
  bool apply_modem_lines(int fd, const SerialSettings& s);

  std::atomic<int> fd_{-1};
  std::atomic<int> users_{0};  // calls that use fd_ right now
  std::atomic<bool> closing_{false};
  std::string device_;
  mutable std::mutex state_mutex_;  // guards settings_ to have_counts_
  SerialSettings settings_;
  SerialTimeouts timeouts_;
  DWORD event_mask_ = 0;
  DWORD pending_errors_ = 0;
  LineErrorCounts last_counts_;
  bool have_counts_ = false;
  // Wake-up signals: cancel_ is the sticky stop request, the other two end the
  // read or write in progress (purge with an abort flag, close).
  WakeSignal cancel_;
  WakeSignal abort_read_;
  WakeSignal abort_write_;
  std::atomic<bool> reading_{false};
  std::atomic<bool> writing_{false};
  std::atomic<const Event*> stop_event_{nullptr};
};

}  // namespace platform

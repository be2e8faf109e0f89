// SerialPort: a COM port on a tty, opened through the machine root's device map.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "fd_io.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "termios_line.h"

namespace platform {
namespace {

// The secondary side of a pseudo-terminal (character devices of majors 136 to 143).
bool is_pseudo_terminal(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
}

bool fail(DWORD code) {
  set_last_error(code);
  return false;
}

bool valid_settings(const SerialSettings& s) {
  if (s.baud_rate == 0 || s.byte_size < 5 || s.byte_size > 8) return false;
  if (s.parity > SPACEPARITY || s.stop_bits > TWOSTOPBITS) return false;
  // The character formats a UART can send: 1.5 stop bits only with 5 data bits,
  // two stop bits only with more.
  if (s.stop_bits == ONE5STOPBITS && s.byte_size != 5) return false;
  if (s.stop_bits == TWOSTOPBITS && s.byte_size == 5) return false;
  return s.dtr_control <= DTR_CONTROL_HANDSHAKE && s.rts_control <= RTS_CONTROL_TOGGLE;
}

// Sets or clears modem-control lines; a device without them takes this as done.
bool modem_lines(int fd, int set_bits, int clear_bits) {
  for (auto [bits, request] : {std::pair{set_bits, TIOCMBIS}, std::pair{clear_bits, TIOCMBIC}}) {
    if (bits == 0) continue;
    if (::ioctl(fd, request, &bits) != 0 && errno != ENOTTY && errno != EINVAL) return false;
  }
  return true;
}

// A read or write total time-out from multiplier and constant (INFINITE when both 0).
DWORD total_timeout(DWORD multiplier, DWORD constant, DWORD count) {
  if (multiplier == 0 && constant == 0) return INFINITE;
  const std::uint64_t t = std::uint64_t{multiplier} * count + constant;
  return static_cast<DWORD>(std::min<std::uint64_t>(t, INFINITE - 1));
}

// Marks a read or a write as under way for its whole run (a purge aborts only
// what is under way), with the abort signal of an earlier purge cleared.
class UnderWay {
 public:
  UnderWay(std::atomic<bool>& flag, WakeSignal& abort) : flag_(flag) {
    flag_ = true;
    abort.reset();
  }
  ~UnderWay() { flag_ = false; }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

// Marks a call that uses the descriptor, so that close() waits for it to leave.
class SerialPort::Use {
 public:
  explicit Use(SerialPort& port) : port_(port) {
    ++port_.users_;
    fd_ = port_.closing_ ? -1 : port_.fd_.load();
  }
  ~Use() { --port_.users_; }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  // The open descriptor, or -1 with ERROR_INVALID_HANDLE set.
  int fd() const {
    if (fd_ < 0) set_last_error(ERROR_INVALID_HANDLE);
    return fd_;
  }

 private:
  SerialPort& port_;
  int fd_;
};

SerialPort::~SerialPort() {
  if (is_open()) close();
}

bool SerialPort::open(std::string_view name) {
  if (is_open()) return fail(ERROR_BUSY);
  const std::optional<unsigned> number = com_port_number(name);
  if (!number) return fail(ERROR_FILE_NOT_FOUND);
  const std::string path = platform::device_path("COM" + std::to_string(*number));

  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    return fail(err == ENOENT || err == ENOTDIR || err == ENXIO || err == ENODEV ? ERROR_FILE_NOT_FOUND
                : err == EBUSY                                                ? ERROR_ACCESS_DENIED
                                                                              : win32_from_errno(err));
  }
  auto give_up = [fd](DWORD code) {
    ::close(fd);
    return fail(code);
  };
  if (!::isatty(fd)) return give_up(ERROR_FILE_NOT_FOUND);
  // The lock keeps out every other user of this layer (also a privileged one,
  // which the terminal's exclusive mode would let in); exclusive mode keeps out
  // other programs.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return give_up(errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : win32_from_errno(errno));
  }
  ::ioctl(fd, TIOCEXCL);
  SerialSettings settings;
  if (!detail::make_raw(fd) || !detail::read_line(fd, &settings)) return give_up(win32_from_errno(errno));
  {
    std::lock_guard lock(state_mutex_);
    settings_ = settings;
    timeouts_ = {};
    event_mask_ = 0;
    pending_errors_ = 0;
    have_counts_ = detail::read_error_counts(fd, &last_counts_);
  }
  device_ = path;
  fd_ = fd;
  return true;
}

bool SerialPort::close() {
  const int fd = fd_;
  if (fd < 0) return fail(ERROR_INVALID_HANDLE);
  closing_ = true;
  while (users_ > 0) {
    abort_read_.set();
    abort_write_.set();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);  // releases the lock
  fd_ = -1;
  device_.clear();
  abort_read_.reset();
  abort_write_.reset();
  closing_ = false;
  return true;
}

template <typename T>
bool SerialPort::copy_out(T* out, const T& field) const {
  if (!is_open()) return fail(ERROR_INVALID_HANDLE);
  if (!out) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(state_mutex_);
  *out = field;
  return true;
}

bool SerialPort::get_state(SerialSettings* settings) const { return copy_out(settings, settings_); }

bool SerialPort::set_state(const SerialSettings& settings) {
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  if (!valid_settings(settings)) return fail(ERROR_INVALID_PARAMETER);
  std::lock_guard lock(state_mutex_);
  if (!detail::write_line(fd, settings)) return fail(win32_from_errno(errno));
  // A driver may round a rate it cannot make; a rate more than 2% off is refused.
  SerialSettings now = settings;
  if (detail::read_line(fd, &now)) {
    const double ratio = static_cast<double>(now.baud_rate) / settings.baud_rate;
    if (ratio < 0.98 || ratio > 1.02) {
      detail::write_line(fd, settings_);
      return fail(ERROR_INVALID_PARAMETER);
    }
  }
  if (!apply_modem_lines(fd, settings)) return fail(win32_from_errno(errno));
  settings_ = settings;
  return true;
}

bool SerialPort::apply_modem_lines(int fd, const SerialSettings& s) {
  int set_bits = 0, clear_bits = 0;
  (s.dtr_control == DTR_CONTROL_DISABLE ? clear_bits : set_bits) |= TIOCM_DTR;
  (s.rts_control == RTS_CONTROL_DISABLE ? clear_bits : set_bits) |= TIOCM_RTS;
  return modem_lines(fd, set_bits, clear_bits);
}

bool SerialPort::get_timeouts(SerialTimeouts* timeouts) const { return copy_out(timeouts, timeouts_); }

bool SerialPort::set_timeouts(const SerialTimeouts& timeouts) {
  if (!is_open()) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard lock(state_mutex_);
  timeouts_ = timeouts;
  return true;
}

bool SerialPort::setup_queues(DWORD, DWORD) { return is_open() || fail(ERROR_INVALID_HANDLE); }

bool SerialPort::set_event_mask(DWORD mask) {
  if (!is_open()) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard lock(state_mutex_);
  event_mask_ = mask;
  return true;
}

bool SerialPort::get_event_mask(DWORD* mask) const { return copy_out(mask, event_mask_); }

bool SerialPort::stopping() const {
  const Event* stop = stop_event_.load();
  return cancel_.is_set() || (stop && stop->is_set());
}

void SerialPort::collect_errors() {
  const int fd = fd_;
  LineErrorCounts now;
  if (fd < 0 || !detail::read_error_counts(fd, &now)) return;
  std::lock_guard lock(state_mutex_);
  if (have_counts_) pending_errors_ |= line_error_bits(last_counts_, now);
  last_counts_ = now;
  have_counts_ = true;
}

DWORD SerialPort::transfer_check() {
  if (stopping()) return ERROR_OPERATION_ABORTED;
  return io_check();
}

DWORD SerialPort::io_check() {
  collect_errors();
  std::lock_guard lock(state_mutex_);
  return settings_.abort_on_error && pending_errors_ != 0 ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS;
}

FdWait SerialPort::wait(int fd, short events, DWORD ms, const WakeSignal& abort) {
  return wait_fd_or_stop(fd, events, ms, stop_event_, &cancel_, &abort);
}

bool SerialPort::read_core(void* buffer, DWORD size, DWORD* got, DWORD total_ms, DWORD interval_ms,
                           bool return_on_first) {
  DWORD dummy;
  if (!got) got = &dummy;
  *got = 0;
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  if (!buffer && size) return fail(ERROR_INVALID_PARAMETER);
  const UnderWay underWay(reading_, abort_read_);
  if (DWORD e = transfer_check()) return fail(e);
  const DWORD e = detail::read_loop(
      fd, static_cast<BYTE*>(buffer), size, got, total_ms, interval_ms, return_on_first,
      [&](short events, DWORD ms) { return wait(fd, events, ms, abort_read_); }, [this] { return io_check(); });
  return e == ERROR_SUCCESS || fail(e);
}

bool SerialPort::read(void* buffer, DWORD size, DWORD* read) {
  SerialTimeouts t;
  {
    std::lock_guard lock(state_mutex_);
    t = timeouts_;
  }
  if (t.read_interval == MAXDWORD && t.read_total_multiplier == 0 && t.read_total_constant == 0)
    return read_core(buffer, size, read, 0, 0, false);
  if (t.read_interval == MAXDWORD && t.read_total_multiplier == MAXDWORD && t.read_total_constant != 0 &&
      t.read_total_constant != MAXDWORD)
    return read_core(buffer, size, read, t.read_total_constant, 0, true);
  return read_core(buffer, size, read, total_timeout(t.read_total_multiplier, t.read_total_constant, size),
                   t.read_interval, false);
}

bool SerialPort::read_for(void* buffer, DWORD size, DWORD* read, DWORD timeout_ms) {
  return read_core(buffer, size, read, timeout_ms, 0, false);
}

DWORD SerialPort::read_byte(BYTE* byte, DWORD timeout_ms) {
  DWORD got = 0;
  if (!read_core(byte, 1, &got, timeout_ms, 0, false)) return last_error();
  return got == 1 ? ERROR_SUCCESS : WAIT_TIMEOUT;
}

bool SerialPort::write(const void* buffer, DWORD size, DWORD* written) {
  DWORD dummy;
  if (!written) written = &dummy;
  *written = 0;
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  if (!buffer && size) return fail(ERROR_INVALID_PARAMETER);
  DWORD total;
  {
    std::lock_guard lock(state_mutex_);
    total = total_timeout(timeouts_.write_total_multiplier, timeouts_.write_total_constant, size);
  }
  const UnderWay underWay(writing_, abort_write_);
  if (DWORD e = transfer_check()) return fail(e);
  const DWORD e = detail::write_loop(
      fd, static_cast<const BYTE*>(buffer), size, written, total,
      [&](short events, DWORD ms) { return wait(fd, events, ms, abort_write_); }, [this] { return io_check(); });
  return e == ERROR_SUCCESS || fail(e);
}

bool SerialPort::drain() {
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  const UnderWay underWay(writing_, abort_write_);
  // Wait (cancellably) until the driver's queue is empty; only then block in the
  // system's drain, which waits for the last character to leave the hardware.
  for (;;) {
    if (stopping()) return fail(ERROR_OPERATION_ABORTED);
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
    if (wait(-1, 0, 5, abort_write_) == FdWait::woken) return fail(ERROR_OPERATION_ABORTED);
  }
  if (::tcdrain(fd) != 0) return fail(win32_from_errno(errno));
  return true;
}

bool SerialPort::purge(DWORD flags) {
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return fail(ERROR_INVALID_PARAMETER);
  if ((flags & PURGE_RXABORT) && reading_) abort_read_.set();
  if ((flags & PURGE_TXABORT) && writing_) abort_write_.set();
  const bool rx = flags & PURGE_RXCLEAR;
  // A completed write on a line has left the port, so clearing the output can only
  // drop what is still queued. A pseudo-terminal has no such queue: what was written
  // already waits at the other end, and flushing it there would take back bytes a
  // line had sent.
  const bool tx = (flags & PURGE_TXCLEAR) && !is_pseudo_terminal(fd);
  if (rx || tx) {
    if (::tcflush(fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0) return fail(win32_from_errno(errno));
  }
  return true;
}

bool SerialPort::clear_error(DWORD* errors, SerialStatus* status) {
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  collect_errors();
  {
    std::lock_guard lock(state_mutex_);
    if (errors) *errors = pending_errors_;
    pending_errors_ = 0;
  }
  if (status) {
    int in = 0, out = 0;
    ::ioctl(fd, TIOCINQ, &in);
    ::ioctl(fd, TIOCOUTQ, &out);
    status->in_queue = static_cast<DWORD>(std::max(in, 0));
    status->out_queue = static_cast<DWORD>(std::max(out, 0));
  }
  return true;
}

bool SerialPort::set_break() { return escape(SETBREAK); }
bool SerialPort::clear_break() { return escape(CLRBREAK); }

bool SerialPort::escape(DWORD function) {
  Use use(*this);
  const int fd = use.fd();
  if (fd < 0) return false;
  bool ok;
  switch (function) {
    case SETDTR: ok = modem_lines(fd, TIOCM_DTR, 0); break;
    case CLRDTR: ok = modem_lines(fd, 0, TIOCM_DTR); break;
    case SETRTS: ok = modem_lines(fd, TIOCM_RTS, 0); break;
    case CLRRTS: ok = modem_lines(fd, 0, TIOCM_RTS); break;
    case SETBREAK: ok = ::ioctl(fd, TIOCSBRK) == 0; break;
    case CLRBREAK: ok = ::ioctl(fd, TIOCCBRK) == 0; break;
    case SETXOFF: ok = ::tcflow(fd, TCOOFF) == 0; break;
    case SETXON: ok = ::tcflow(fd, TCOON) == 0; break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  return ok || fail(win32_from_errno(errno));
}

void SerialPort::cancel() { cancel_.set(); }
void SerialPort::reset_cancel() { cancel_.reset(); }

}  // namespace platform

// Read and write loops over a non-blocking descriptor (see fd_io.h).
#include "fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/errors.h"

namespace platform::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `end`, never negative.
DWORD left_ms(Clock::time_point end) {
  // Rounds up, so 0.3 ms left gives 1 and a caller does not take the deadline as passed too early.
  // The cap keeps a finite wait from ever equalling INFINITE.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)) : 0;
}

DWORD io_error(int err) {
  if (err == EIO || err == EPIPE || err == ENXIO || err == ENODEV) return ERROR_BROKEN_PIPE;
  return win32_from_errno(err);
}

// Reads errno for a failed wait, so nothing may run between that wait and this call.
DWORD wait_error(FdWait r) { return r == FdWait::woken ? ERROR_OPERATION_ABORTED : io_error(errno); }

}  // namespace

DWORD read_loop(int fd, BYTE* buffer, DWORD size, DWORD* got, DWORD total_ms, DWORD interval_ms,
                bool return_on_first, const IoWait& wait, const IoCheck& check) {
  *got = 0;
  const auto start = Clock::now();
  const auto total_end = start + std::chrono::milliseconds(total_ms == INFINITE ? 0 : total_ms);
  auto last_byte = start;
  while (*got < size) {
    // Tries the descriptor before any wait, so a total_ms of 0 still collects bytes that are
    // already queued.
    const ssize_t n = ::read(fd, buffer + *got, size - *got);
    if (n > 0) {
      *got += static_cast<DWORD>(n);
      last_byte = Clock::now();
      if (return_on_first) break;
      continue;
    }
    if (n == 0) return ERROR_BROKEN_PIPE;  // hung up: no further byte can come
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return io_error(errno);

    DWORD ms = INFINITE;
    if (total_ms != INFINITE) ms = left_ms(total_end);
    // The gap limit starts with the first byte. With total_ms 1000, interval_ms 50 and the last
    // byte at 200 ms, the wait ends at 250 ms, not at 1000.
    if (interval_ms != 0 && *got > 0)
      ms = std::min(ms, left_ms(last_byte + std::chrono::milliseconds(interval_ms)));
    if (ms == 0) break;
    const FdWait r = wait(POLLIN, ms);
    if (r == FdWait::woken || r == FdWait::failed) return wait_error(r);
    // A timed-out wait falls through to one more read, which picks up late bytes before left_ms
    // gives 0 and ends the loop.
    if (r == FdWait::ready) {
      if (DWORD e = check()) return e;
    }
  }
  return ERROR_SUCCESS;
}

DWORD write_loop(int fd, const BYTE* buffer, DWORD size, DWORD* done, DWORD total_ms, const IoWait& wait,
                 const IoCheck& check) {
  *done = 0;
  const auto total_end = Clock::now() + std::chrono::milliseconds(total_ms == INFINITE ? 0 : total_ms);
  while (*done < size) {
    const ssize_t n = ::write(fd, buffer + *done, size - *done);
    if (n > 0) {
      *done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return io_error(errno);
    // A write that took 0 bytes also gets here and waits for room, just as after EAGAIN.
    const DWORD ms = total_ms == INFINITE ? INFINITE : left_ms(total_end);
    if (ms == 0) break;
    const FdWait r = wait(POLLOUT, ms);
    if (r == FdWait::woken || r == FdWait::failed) return wait_error(r);
    if (r == FdWait::ready) {
      if (DWORD e = check()) return e;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::detail

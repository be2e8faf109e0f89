// A wake-up descriptor for blocking descriptor I/O that another thread must be
// able to end: serial lines, sockets and device pipes wait in wait_fd() on their
// own descriptor and on a WakeSignal, and a stop request sets the signal.
//
// The signal stays set until reset(), so a request made just before a wait
// starts is not lost. Any thread may call set(), reset() and is_set(); waiting on
// one signal from several threads at once is allowed (all of them wake).
#pragma once
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/sync.h"
#include "platform/wintypes.h"

namespace platform {

class WakeSignal {
 public:
  WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // False when the system gave no descriptor; such a signal never wakes anyone.
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void set() {
    const std::uint64_t one = 1;
    std::lock_guard lock(change_);
    set_.store(true);
    // The counter only saturates after 2^64-2 sets; EAGAIN then still leaves it set.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  }
  void reset() {
    std::uint64_t value;
    std::lock_guard lock(change_);
    [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
    set_.store(false);
  }
  // Answered from a flag that set() and reset() keep equal to the descriptor's
  // state, so the check before every read or write costs no system call.
  bool is_set() const { return fd_ >= 0 && set_.load(); }

 private:
  int fd_;
  std::mutex change_;  // one set or reset at a time, so the flag and the descriptor agree
  std::atomic<bool> set_{false};
};

enum class FdWait {
  ready,    // the descriptor has one of the events (or an error or hang-up)
  timeout,  // the time ran out
  woken,    // one of the wake signals is set
  failed,   // poll itself failed; errno tells why
};

// Waits until `fd` reports one of `events` (POLLIN, POLLOUT), `ms` milliseconds
// pass (INFINITE: no limit) or one of the wake signals (null entries allowed) is
// set. A set signal wins over a ready descriptor, so a stop is never missed
// because data keeps arriving. `revents` receives the descriptor's events.
inline FdWait wait_fd(int fd, short events, DWORD ms, const WakeSignal* wake1,
                      const WakeSignal* wake2 = nullptr, short* revents = nullptr) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    pollfd p[3];
    nfds_t n = 0;
    p[n++] = {fd, events, 0};
    if (wake1 && wake1->valid()) p[n++] = {wake1->fd(), POLLIN, 0};
    if (wake2 && wake2->valid()) p[n++] = {wake2->fd(), POLLIN, 0};
    int timeout = -1;
    if (ms != INFINITE) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    const int r = ::poll(p, n, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      return FdWait::failed;
    }
    for (nfds_t i = 1; i < n; ++i)
      if (p[i].revents & POLLIN) return FdWait::woken;
    if (revents) *revents = p[0].revents;
    if (r > 0 && p[0].revents) return FdWait::ready;
    if (timeout == 0 || (ms != INFINITE && steady_clock::now() >= deadline)) return FdWait::timeout;
  }
}

// wait_fd for an owner that may also be given a stop event (`stop`, read anew each
// round; null: none). While there is one, the wait runs in slices of at most 50 ms
// and ends as woken once the event is set.
inline FdWait wait_fd_or_stop(int fd, short events, DWORD ms, const std::atomic<const Event*>& stop,
                              const WakeSignal* wake1, const WakeSignal* wake2 = nullptr) {
  using std::chrono::steady_clock;
  constexpr DWORD kStopPollMs = 50;
  const auto end = steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    const Event* event = stop.load();
    if (event && event->is_set()) return FdWait::woken;
    DWORD slice = ms;
    if (ms != INFINITE) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady_clock::now()).count();
      slice = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    const bool sliced = event && slice > kStopPollMs;
    const FdWait r = wait_fd(fd, events, sliced ? kStopPollMs : slice, wake1, wake2);
    if (r != FdWait::timeout || !sliced) return r;
  }
}

}  // namespace platform

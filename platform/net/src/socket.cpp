// Socket: a non-blocking TCP socket whose blocking calls wait in poll, so a
// stop request can end them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/net.h"

namespace platform {
namespace {

// Wraps one IPv4 TCP descriptor and reports failures as Winsock numbers through set_last_error,
// returning false or, from the calls that count, SOCKET_ERROR. The accept, send and recv paths try
// the system call first, wait in poll only when it answers EAGAIN, and then try again; connect
// starts once and waits for the outcome. Those waits end early on the stop event or the cancel
// state, which callers see as WSAEINTR. A descriptor must come from create or accept before other
// calls work, and send also needs the connected_ flag that connect or accept sets.
bool fail(DWORD code) {
  set_last_error(code);
  return false;
}

int fail_count(DWORD code) {
  set_last_error(code);
  return SOCKET_ERROR;
}

sockaddr_in to_native(const SocketAddress& a) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(a.ip);
  sin.sin_port = htons(a.port);
  return sin;
}

SocketAddress from_native(const sockaddr_in& sin) { return {ntohl(sin.sin_addr.s_addr), ntohs(sin.sin_port)}; }

// Call this directly after a failed wait: any result other than woken or timeout is taken from
// errno, which another system call could overwrite.
DWORD wait_failure(FdWait r) { return r == FdWait::woken ? WSAEINTR : r == FdWait::timeout ? WSAETIMEDOUT : wsa_from_errno(errno); }

}  // namespace

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

Socket::Socket(Socket&& other) noexcept { *this = std::move(other); }

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor does not close the descriptor that now belongs
    // here.
    fd_ = std::exchange(other.fd_, -1);
    connected_ = std::exchange(other.connected_, false);
    send_shut_ = std::exchange(other.send_shut_, false);
    // The cancel state and stop event belong to the object, not the socket.
  }
  return *this;
}

bool Socket::create() {
  if (fd_ >= 0) close();
  // Non-blocking mode makes calls answer EAGAIN instead of blocking inside the kernel, where a
  // stop request could not reach them. Close-on-exec keeps the descriptor out of programs started
  // later.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail(wsa_from_errno(errno));
  connected_ = send_shut_ = false;
  return true;
}

// fail returns false after storing the number, so the expression both records WSAENOTSOCK and
// gives the result.
bool Socket::check() const { return fd_ >= 0 || fail(WSAENOTSOCK); }

bool Socket::close() {
  if (!check()) return false;
  ::close(fd_);
  // With -1 stored, a second close fails with WSAENOTSOCK instead of closing a number the system
  // may have given to another file.
  fd_ = -1;
  connected_ = send_shut_ = false;
  return true;
}

bool Socket::shutdown(int how) {
  if (!check()) return false;
  if (how < SD_RECEIVE || how > SD_BOTH) return fail(WSAEINVAL);
  if (::shutdown(fd_, how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR) != 0)
    return fail(wsa_from_errno(errno));
  // Remembered so that send can answer WSAESHUTDOWN itself, without asking the system.
  if (how != SD_RECEIVE) send_shut_ = true;
  return true;
}

bool Socket::set_linger(bool on, WORD seconds) {
  if (!check()) return false;
  // On with 0 seconds makes close reset the connection and drop unsent data.
  const linger l{on ? 1 : 0, seconds};
  return ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 || fail(wsa_from_errno(errno));
}

bool Socket::set_reuse_address(bool on) {
  if (!check()) return false;
  const int v = on ? 1 : 0;
  return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0 || fail(wsa_from_errno(errno));
}

bool Socket::bind(const SocketAddress& local) {
  if (!check()) return false;
  const sockaddr_in sin = to_native(local);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0 || fail(wsa_from_errno(errno));
}

bool Socket::listen(int backlog) {
  if (!check()) return false;
  return ::listen(fd_, backlog) == 0 || fail(wsa_from_errno(errno));
}

FdWait Socket::wait(short events, DWORD ms) { return wait_fd_or_stop(fd_, events, ms, stop_event_, &cancel_); }

// The time limit applies to each wait, so it starts afresh if a wake-up finds no connection to
// take.
bool Socket::accept(Socket* client, SocketAddress* peer, DWORD timeout_ms) {
  if (!check()) return false;
  if (!client) return fail(WSAEFAULT);
  for (;;) {
    sockaddr_in sin{};
    socklen_t len = sizeof sin;
    // On Linux an accepted descriptor does not inherit the listener's non-blocking mode, so the
    // flags are given again.
    const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&sin), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      // The local object owns the descriptor until the move, which also closes whatever socket the
      // client object held before.
      Socket s;
      s.fd_ = fd;
      s.connected_ = true;
      *client = std::move(s);
      if (peer) *peer = from_native(sin);
      return true;
    }
    // A connection that went away before it was taken: wait for the next one.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN) return fail(wsa_from_errno(errno));
    const FdWait r = wait(POLLIN, timeout_ms);
    if (r != FdWait::ready) return fail(wait_failure(r));
  }
}

bool Socket::connect(const SocketAddress& remote, DWORD timeout_ms) {
  if (!check()) return false;
  if (cancel_.is_set()) return fail(WSAEINTR);
  const sockaddr_in sin = to_native(remote);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) {
    // An interrupted connect carries on in the background like one in progress, so it is waited
    // for and not called again.
    if (errno != EINPROGRESS && errno != EINTR) return fail(wsa_from_errno(errno));
    const FdWait r = wait(POLLOUT, timeout_ms);
    if (r != FdWait::ready) return fail(wait_failure(r));
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected, or for
    // example ECONNREFUSED.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return fail(wsa_from_errno(err));
  }
  connected_ = true;
  return true;
}

bool Socket::local_address(SocketAddress* address) const {
  if (!check()) return false;
  sockaddr_in sin{};
  socklen_t len = sizeof sin;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return fail(wsa_from_errno(errno));
  *address = from_native(sin);
  return true;
}

bool Socket::peer_address(SocketAddress* address) const {
  if (!check()) return false;
  sockaddr_in sin{};
  socklen_t len = sizeof sin;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&sin), &len) != 0) return fail(wsa_from_errno(errno));
  *address = from_native(sin);
  return true;
}

// Returns the full size or SOCKET_ERROR, never a partial count; bytes handed over before a failure
// may still reach the peer. A size of 0 returns 0 without a system call.
int Socket::send(const void* data, int size) {
  if (!check()) return SOCKET_ERROR;
  if (size < 0 || (!data && size > 0)) return fail_count(WSAEFAULT);
  if (!connected_) return fail_count(WSAENOTCONN);
  if (send_shut_) return fail_count(WSAESHUTDOWN);
  const char* p = static_cast<const char*>(data);
  int done = 0;
  while (done < size) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
    // process by default.
    const ssize_t n = ::send(fd_, p + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return fail_count(wsa_from_errno(errno));
    // There is no time limit here: a peer that stops reading holds the call until stop or cancel.
    const FdWait r = wait(POLLOUT, INFINITE);
    if (r != FdWait::ready) return fail_count(wait_failure(r));
  }
  return done;
}

// Returns what has arrived, possibly less than size; 0 for a non-empty buffer means the peer
// closed in order. A cancelled socket fails before reading, even if data waits.
int Socket::recv(void* buffer, int size, DWORD timeout_ms) {
  if (!check()) return SOCKET_ERROR;
  if (size < 0 || (!buffer && size > 0)) return fail_count(WSAEFAULT);
  if (cancel_.is_set()) return fail_count(WSAEINTR);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return fail_count(wsa_from_errno(errno));
    const FdWait r = wait(POLLIN, timeout_ms);
    if (r != FdWait::ready) return fail_count(wait_failure(r));
  }
}

int Socket::wait_readable(DWORD timeout_ms) {
  if (!check()) return SOCKET_ERROR;
  const FdWait r = wait(POLLIN, timeout_ms);
  if (r == FdWait::ready) return 1;
  if (r == FdWait::timeout) return 0;
  return fail_count(wait_failure(r));
}

int select_readable(std::span<Socket* const> sockets, DWORD timeout_ms, std::vector<bool>* readable,
                    const WakeSignal* wake) {
  // Entry i belongs to sockets[i], and the wake signal, if any, comes last; the checks after poll
  // rely on this order.
  std::vector<pollfd> fds;
  fds.reserve(sockets.size() + 1);
  for (Socket* s : sockets) {
    if (!s || s->fd_ < 0) return fail_count(WSAENOTSOCK);
    fds.push_back({s->fd_, POLLIN, 0});
  }
  if (wake && wake->valid()) fds.push_back({wake->fd(), POLLIN, 0});
  // poll takes a signed int with -1 for no limit, so longer finite times are capped at 0x7FFFFFFF
  // ms, about 24 days.
  const int timeout = timeout_ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeout_ms, 0x7FFFFFFF));
  int r;
  do {
    r = ::poll(fds.data(), fds.size(), timeout);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return fail_count(wsa_from_errno(errno));
  // A wake-up wins over ready sockets and leaves the readable list untouched.
  if (wake && wake->valid() && (fds.back().revents & POLLIN)) return fail_count(WSAEINTR);
  int count = 0;
  if (readable) readable->assign(sockets.size(), false);
  for (size_t i = 0; i < sockets.size(); ++i) {
    // Any event counts, including errors and hang-ups, so that the next call on that socket
    // reports them.
    if (fds[i].revents) {
      ++count;
      if (readable) (*readable)[i] = true;
    }
  }
  return count;
}

}  // namespace platform

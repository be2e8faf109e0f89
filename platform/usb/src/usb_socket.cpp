// Sequential-packet Unix sockets by path (see usb_socket.h).
#include "usb_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>

namespace platform::usb_detail {
namespace {

// Calls `use` with an address for `path`; a path too long for sun_path goes
// through a descriptor of its folder, which stays open during the call.
int with_address(const std::string& path, const std::function<int(const sockaddr_un&, socklen_t)>& use) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string target = path;
  int dirfd = -1;
  // The comparison includes equality because the terminating zero must fit as well: with the 108
  // bytes of Linux, 107 characters is the longest direct path.
  if (target.size() >= sizeof addr.sun_path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      errno = ENAMETOOLONG;
      return -1;
    }
    dirfd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return -1;
    // The tail keeps its slash, so with descriptor 7 a path ending in /p1/PIPE1 becomes
    // /proc/self/fd/7/PIPE1. A very long last component can still fail the next test.
    target = "/proc/self/fd/" + std::to_string(dirfd) + path.substr(slash);
    if (target.size() >= sizeof addr.sun_path) {
      ::close(dirfd);
      errno = ENAMETOOLONG;
      return -1;
    }
  }
  std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
  const int r = use(addr, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1));
  // Closing the folder may change errno, which callers need from the failed connect or bind.
  const int saved = errno;
  if (dirfd >= 0) ::close(dirfd);
  errno = saved;
  return r;
}

}  // namespace

bool set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int connect_seqpacket(const std::string& path) {
  // Left blocking for the connect, so a full backlog makes it wait instead of failing with EAGAIN;
  // set_nonblocking follows once connected.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int r = with_address(path, [fd](const sockaddr_un& a, socklen_t len) {
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), len);
    } while (rc < 0 && errno == EINTR);
    return rc;
  });
  if (r < 0 || !set_nonblocking(fd)) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

int listen_seqpacket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // bind refuses a path that already exists, even if nobody listens on it. An ordinary file is
  // left in place, and bind then fails.
  if (is_socket(path)) ::unlink(path.c_str());
  const int r = with_address(path, [fd](const sockaddr_un& a, socklen_t len) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), len) < 0) return -1;
    return ::listen(fd, 8);
  });
  if (r < 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool is_socket(const std::string& path) {
  // stat is not bound by the size of sun_path, so the full path can be used here without the
  // detour through with_address.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace platform::usb_detail

// Unix-domain socket helpers and file locks.
#include "platform/unix_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

// Fills `addr` for `path`; when the path is too long, opens its folder and names
// the socket through /proc/self/fd (the folder descriptor goes to *dir_fd).
bool make_address(const std::string& path, sockaddr_un* addr, int* dir_fd) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  *dir_fd = -1;
  std::string use = path;
  if (use.size() >= sizeof addr->sun_path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) {
      errno = ENAMETOOLONG;
      return false;
    }
    *dir_fd = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*dir_fd < 0) return false;
    use = "/proc/self/fd/" + std::to_string(*dir_fd) + path.substr(slash);
    if (use.size() >= sizeof addr->sun_path) {
      ::close(*dir_fd);
      *dir_fd = -1;
      errno = ENAMETOOLONG;
      return false;
    }
  }
  std::memcpy(addr->sun_path, use.c_str(), use.size() + 1);
  return true;
}

}  // namespace

int unix_listen(const std::string& path, mode_t mode) {
  sockaddr_un addr;
  int dir_fd;
  if (!make_address(path, &addr, &dir_fd)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (dir_fd >= 0) ::close(dir_fd);
    return -1;
  }
  ::unlink(path.c_str());
  // The socket file gets the process's umask at bind (connecting needs write
  // permission, which the usual umask gives nobody else), then the wanted mode.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), mode) != 0 ||
      ::listen(fd, 64) != 0) {
    int err = errno;
    ::close(fd);
    if (dir_fd >= 0) ::close(dir_fd);
    errno = err;
    return -1;
  }
  if (dir_fd >= 0) ::close(dir_fd);
  return fd;
}

int unix_connect(const std::string& path) {
  sockaddr_un addr;
  int dir_fd;
  if (!make_address(path, &addr, &dir_fd)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int err = 0;
  if (fd >= 0) {
    int rc;
    do {
      rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      err = errno;
      ::close(fd);
      fd = -1;
    }
  } else {
    err = errno;
  }
  if (dir_fd >= 0) ::close(dir_fd);
  if (fd < 0) errno = err;
  return fd;
}

bool FileLock::acquire(const std::string& path) {
  release();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      release();
      return false;
    }
  }
  return true;
}

bool FileLock::try_acquire(const std::string& path) {
  release();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    release();
    return false;
  }
  return true;
}

void FileLock::release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform

// TempBeside: the nameless, locked temporary file and the sweep of stale ones left
// by killed writers (see the header for why).
#include "temp_beside.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "root_internal.h"

namespace platform {
namespace {

std::string name_of(const std::string& native) {
  std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

std::string temp_prefix(const std::string& target) { return "." + name_of(target) + ".tmp."; }

std::string next_temp_name(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return parent_of(target) + "/" + temp_prefix(target) + std::to_string(::getpid()) + "." +
         std::to_string(counter++);
}

// "<digits>.<digits>": the tail of a temporary name after its prefix.
bool is_temp_tail(const char* s) {
  auto digits = [&s] {
    const char* start = s;
    while (*s >= '0' && *s <= '9') ++s;
    return s != start;
  };
  if (!digits() || *s++ != '.') return false;
  return digits() && *s == '\0';
}

// Takes a lock of `type` on the whole file without waiting.
bool try_lock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

void remove_stale_temps(const std::string& target) {
  const std::string dir = parent_of(target);
  const std::string prefix = temp_prefix(target);
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
  if (!d) return;
  while (dirent* e = ::readdir(d.get())) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 || !is_temp_tail(e->d_name + prefix.size()))
      continue;
    const std::string path = dir + "/" + e->d_name;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // A lock that can be taken means the writer that held it is gone. The name must
    // still be the file locked (not a new one by that name) before it goes.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && try_lock(fd, F_RDLCK) &&
        ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

TempBeside::TempBeside(std::string target) : target_(std::move(target)) {
  int saved = errno;
  remove_stale_temps(target_);
  errno = saved;
  fd_ = ::open(parent_of(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return;
    if (!create_named()) return;
  }
  if (!try_lock(fd_, F_WRLCK)) {
    saved = errno;
    ::close(fd_);
    fd_ = -1;
    if (named_) ::unlink(temp_.c_str());
    named_ = false;
    errno = saved;
  }
}

TempBeside::~TempBeside() {
  int saved = errno;
  if (named_) ::unlink(temp_.c_str());
  if (fd_ >= 0) ::close(fd_);
  errno = saved;
}

bool TempBeside::create_named() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = next_temp_name(target_);
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      named_ = true;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Gives the nameless file the name `path` (EEXIST when it is taken). Through
// /proc/self/fd no extra privilege is needed; AT_EMPTY_PATH is the way without /proc.
bool TempBeside::link_to(const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  int first = errno;
  if (first == EEXIST) return false;
  if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
  errno = first;
  return false;
}

bool TempBeside::commit(bool replace) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (!named_) {
    // Without replacing, linking onto the target is itself the one step.
    if (!replace) return link_to(target_);
    for (int attempt = 0;; ++attempt) {
      temp_ = next_temp_name(target_);
      if (link_to(temp_)) break;
      if (errno != EEXIST || attempt >= 100) return false;
    }
    named_ = true;
  }
  if (replace) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return false;
  } else if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    // No RENAME_NOREPLACE on this file system: a hard link is the same one step.
    if (::link(temp_.c_str(), target_.c_str()) != 0) return false;
    ::unlink(temp_.c_str());
  }
  named_ = false;
  return true;
}

}  // namespace platform

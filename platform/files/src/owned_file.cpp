// Opening a program's own file in a folder others may write to: no link followed,
// never blocked by a pipe, kept only when it is a regular file of the program's own.
#include "platform/owned_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Why an existing entry is not the program's own file, as an errno; 0 when it is.
int refusal_of(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  if (st.st_nlink != 1) return EMLINK;
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return EPERM;
  return 0;
}

}  // namespace

int open_owned_file(const char* native_path, int flags, mode_t mode) noexcept {
  const bool create = flags & O_CREAT;
  const bool truncate = flags & O_TRUNC;
  // O_NONBLOCK: a pipe put in the file's place since the look cannot hold the open.
  const int base = (flags & ~(O_CREAT | O_TRUNC | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A few rounds: the entry may change between the look and the open.
  for (int round = 0; round < 8; ++round) {
    struct stat st {};
    if (::lstat(native_path, &st) != 0) {
      if (errno != ENOENT || !create) return -1;
      int fd = ::open(native_path, base | O_CREAT | O_EXCL, mode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return -1;
      }
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    int why = refusal_of(st);
    if (why == 0) {
      int fd = ::open(native_path, base);
      if (fd < 0) {
        if (errno == ENOENT) continue;
        if (errno == ELOOP || errno == ENXIO) continue;  // changed since the look
        return -1;
      }
      // The entry opened is the one checked, whatever changed since the look.
      if (::fstat(fd, &st) != 0 || (why = refusal_of(st)) != 0) {
        ::close(fd);
        if (why == 0) return -1;
      } else {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (truncate && ::ftruncate(fd, 0) != 0) {
          const int err = errno;
          ::close(fd);
          errno = err;
          return -1;
        }
        return fd;
      }
    }
    // Another user's regular file takes the place of ours: it goes, and ours is
    // made anew (what it holds is theirs, not the program's).
    if (why == EPERM && create) {
      if (::unlink(native_path) != 0 && errno != ENOENT) return -1;
      continue;
    }
    errno = why;
    return -1;
  }
  errno = EAGAIN;
  return -1;
}

bool is_owned_file_refusal(int err) {
  return err == ELOOP || err == EMLINK || err == EISDIR || err == ENXIO || err == EPERM;
}

std::string owned_file_refusal(int err) {
  switch (err) {
    case ELOOP: return "a symbolic link";
    case EMLINK: return "a file with another link";
    case EISDIR: return "a folder";
    case ENXIO: return "not a regular file";
    case EPERM: return "another user's file";
    default: return std::strerror(err);
  }
}

void report_refused_file(const std::string& native_path, int err) {
  std::string line = native_path + " not written: " + owned_file_refusal(err) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace platform

namespace platform {

void RefusedFileNote::failed(const std::string& native_path, int err) {
  if (told_ || !is_owned_file_refusal(err)) return;
  told_ = true;
  report_refused_file(native_path, err);
}

}  // namespace platform

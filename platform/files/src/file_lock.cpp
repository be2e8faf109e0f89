// InterProcessLock: an open-file-description lock on <root>/.platform/locks/<hash>.
// Such locks belong to the open file, so they exclude other threads of the same
// process as well as other processes, and vanish when the process ends.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "root_internal.h"

namespace platform {

InterProcessLock::InterProcessLock(std::string_view key) {
  std::string path = platform_state_dir("locks") + "/" + hash_hex(key) + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_last_error_from_errno(errno);
    return;
  }
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
    if (errno == EINTR) continue;
    set_last_error_from_errno(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

InterProcessLock::~InterProcessLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file drops the lock
}

}  // namespace platform

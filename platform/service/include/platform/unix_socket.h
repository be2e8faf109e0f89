// Unix-domain stream sockets at paths under the machine root. A path too long for a
// socket address is reached through /proc/self/fd/<folder>/<name>, so deep roots work.
#pragma once
#include <sys/types.h>

#include <string>

namespace platform {

// Listens at `path` (a stale socket file there is replaced) with the file mode
// `mode`. Answers the listening descriptor (close-on-exec) or -1 with errno set.
int unix_listen(const std::string& path, mode_t mode);
// Connects to `path`; -1 with errno set (ENOENT or ECONNREFUSED: nobody listens).
int unix_connect(const std::string& path);

// An exclusive lock on a file (created when missing), held until release or the
// process ends. Used to let one process at a time start a server or a service.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }
  // Waits for the lock; false when the file cannot be opened.
  bool acquire(const std::string& path);
  // Takes the lock only when free.
  bool try_acquire(const std::string& path);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace platform

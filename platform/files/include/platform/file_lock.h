// An exclusive lock shared by every thread and process of the machine root, named
// by any text (a file path, for instance). Held from construction until destruction;
// released by the system when the process ends in any way. Used to serialise
// read-change-write cycles on shared files.
#pragma once
#include <string_view>

namespace platform {

class InterProcessLock {
 public:
  // Blocks until the lock named `key` is held (or cannot be had: held() is false,
  // last error set, e.g. when the root cannot be written).
  explicit InterProcessLock(std::string_view key);
  ~InterProcessLock();
  InterProcessLock(const InterProcessLock&) = delete;
  InterProcessLock& operator=(const InterProcessLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform

// Named mutexes shared between processes, with the Windows contract:
//
// - A mutex exists while any process holds a handle to it; create() answers whether
//   it existed already (then the initial ownership asked for is NOT granted).
// - Ownership belongs to a thread and is re-entrant: the owning thread may wait again
//   and must release as often. Another thread or process waits.
// - Ownership ends with release(), when the owning thread closes its handle, or when
//   the owning process ends in any way (also when it is killed). The next waiter after
//   a process died while owning gets WAIT_ABANDONED_0 (and owns the mutex).
// - Any name is allowed (blanks, "/", "..", any byte): names are case-sensitive and
//   are encoded, never used as paths. Handles of one name in one process share one
//   mutex, so a second handle's wait by the owning thread succeeds at once.
//
// Built on open-file-description locks of files under <root>/.platform/mutex; a
// mutex belongs to the machine root in use when the handle was created.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

struct NamedMutexCore;

class NamedMutex {
 public:
  NamedMutex() = default;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();  // close()

  // CreateMutex: creates the mutex `name` or opens the existing one. The calling
  // thread owns the new mutex when `initial_owner` is set and the mutex did not exist.
  // `*already_existed` (may be null) tells whether it existed; the last error is then
  // ERROR_ALREADY_EXISTS, else 0. False (last error set) only when the mutex cannot
  // be made at all (empty name: ERROR_INVALID_NAME). Closes a handle held before.
  bool create(std::string_view name, bool initial_owner, bool* already_existed = nullptr);
  bool create(std::u16string_view name, bool initial_owner, bool* already_existed = nullptr);
  // OpenMutex: opens an existing mutex; false with ERROR_FILE_NOT_FOUND when no
  // process holds it.
  bool open(std::string_view name);
  bool open(std::u16string_view name);

  // Waits up to `ms` (INFINITE for ever) for ownership: WAIT_OBJECT_0,
  // WAIT_ABANDONED_0 (owned; the previous owner's process ended while owning),
  // WAIT_TIMEOUT, or WAIT_FAILED without a handle.
  DWORD wait(DWORD ms);
  // Gives up one level of ownership; false with ERROR_NOT_OWNER when the calling
  // thread does not own the mutex.
  bool release();
  // Closes the handle; when the calling thread owns the mutex, ownership ends.
  void close();

  bool is_open() const { return core_ != nullptr; }
  const std::string& name() const;

 private:
  std::shared_ptr<NamedMutexCore> core_;
};

}  // namespace platform

// Named mutexes across processes. Each name has two files under
// <root>/.platform/mutex (file names are an encoding of the name, never the name):
//
//   <enc>.ref  every process holding a handle keeps a read lock on it; a write lock
//              that succeeds proves no process holds one, i.e. the mutex does not
//              exist yet. The creator keeps the write lock while it sets itself up
//              and then turns it into a read lock (fcntl conversion is atomic).
//   <enc>.own  the owning process holds a write lock on it. Byte 0 is '1' while the
//              mutex is owned; a new owner finding '1' knows the previous owner's
//              process ended while owning (abandoned).
//
// The locks are open-file-description locks: they end when the process ends, also
// when it is killed. Within a process all handles of a name share one core that
// tracks the owning thread and its recursion count.
#include "platform/named_mutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/text.h"
#include "root_internal.h"

namespace platform {

struct NamedMutexCore {
  std::string name;  // UTF-8
  std::string key;   // root + NUL + name
  int ref_fd = -1;
  int own_fd = -1;
  std::mutex mu;
  std::condition_variable cv;
  bool busy = false;  // a thread of this process owns or is taking the file lock
  std::thread::id owner;
  unsigned count = 0;

  ~NamedMutexCore() {
    if (own_fd >= 0) ::close(own_fd);
    if (ref_fd >= 0) ::close(ref_fd);
  }
};

namespace {

std::mutex g_registry_mutex;
std::map<std::string, std::weak_ptr<NamedMutexCore>> g_cores;

bool set_lock(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return false;
  }
  return true;
}

std::string encode(const std::string& name) {
  std::string out;
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  if (out.size() > 180) out = out.substr(0, 100) + "~" + hash_hex(name);
  return out;
}

// Marks the own file: '1' owned, '0' free.
void mark(int fd, char state) { (void)!::pwrite(fd, &state, 1, 0); }

bool was_abandoned(int fd) {
  char state = '0';
  return ::pread(fd, &state, 1, 0) == 1 && state == '1';
}

enum class Mode { Create, Open };

// Finds or makes the process's core for `name`. `*existed` tells whether the
// mutex existed anywhere before; with `take` the caller's thread owns a new one.
std::shared_ptr<NamedMutexCore> attach(const std::string& name, Mode mode, bool take, bool* existed) {
  std::string root = machine_root();
  std::string key = root + '\0' + name;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  if (auto it = g_cores.find(key); it != g_cores.end()) {
    if (auto core = it->second.lock()) {
      *existed = true;
      return core;
    }
  }
  auto core = std::make_shared<NamedMutexCore>();
  core->name = name;
  core->key = key;
  std::string base = platform_state_dir("mutex") + "/" + encode(name);
  core->ref_fd = ::open((base + ".ref").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  core->own_fd = ::open((base + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (core->ref_fd < 0 || core->own_fd < 0) {
    set_last_error_from_errno(errno);
    return nullptr;
  }
  if (set_lock(core->ref_fd, F_WRLCK, false)) {
    // No process holds it: it does not exist.
    if (mode == Mode::Open) {
      set_lock(core->ref_fd, F_UNLCK, false);
      set_last_error(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    *existed = false;
    // A fresh mutex: a mark left by an owner whose process ended when no other
    // handle existed means nothing now.
    if (set_lock(core->own_fd, F_WRLCK, false)) {
      if (!take) {
        mark(core->own_fd, '0');
        set_lock(core->own_fd, F_UNLCK, false);
      }
    } else {
      take = false;
    }
    if (take) {
      mark(core->own_fd, '1');
      core->busy = true;
      core->owner = std::this_thread::get_id();
      core->count = 1;
    }
    set_lock(core->ref_fd, F_RDLCK, false);  // atomic conversion
  } else {
    *existed = true;
    if (!set_lock(core->ref_fd, F_RDLCK, true)) {
      set_last_error_from_errno(errno);
      return nullptr;
    }
  }
  g_cores[key] = core;
  return core;
}

}  // namespace

NamedMutex::~NamedMutex() { close(); }

bool NamedMutex::create(std::string_view name, bool initial_owner, bool* already_existed) {
  close();
  if (name.empty()) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  bool existed = false;
  core_ = attach(cp1252_to_utf8(name), Mode::Create, initial_owner, &existed);
  if (!core_) return false;
  if (already_existed) *already_existed = existed;
  set_last_error(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return true;
}

bool NamedMutex::create(std::u16string_view name, bool initial_owner, bool* already_existed) {
  close();
  if (name.empty()) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  bool existed = false;
  core_ = attach(utf16_to_utf8(name), Mode::Create, initial_owner, &existed);
  if (!core_) return false;
  if (already_existed) *already_existed = existed;
  set_last_error(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return true;
}

bool NamedMutex::open(std::string_view name) {
  close();
  bool existed = false;
  if (name.empty()) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  core_ = attach(cp1252_to_utf8(name), Mode::Open, false, &existed);
  return core_ != nullptr;
}

bool NamedMutex::open(std::u16string_view name) {
  close();
  bool existed = false;
  if (name.empty()) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  core_ = attach(utf16_to_utf8(name), Mode::Open, false, &existed);
  return core_ != nullptr;
}

DWORD NamedMutex::wait(DWORD ms) {
  if (!core_) {
    set_last_error(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  NamedMutexCore& c = *core_;
  const auto me = std::this_thread::get_id();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  {
    std::unique_lock<std::mutex> lock(c.mu);
    if (c.owner == me && c.count > 0) {
      ++c.count;
      return WAIT_OBJECT_0;
    }
    // One thread of this process at a time competes for the file lock.
    while (c.busy) {
      if (ms == INFINITE) {
        c.cv.wait(lock);
      } else if (c.cv.wait_until(lock, deadline) == std::cv_status::timeout && c.busy) {
        return WAIT_TIMEOUT;
      }
    }
    c.busy = true;
  }
  bool got = false;
  if (ms == INFINITE) {
    got = set_lock(c.own_fd, F_WRLCK, true);
  } else {
    auto pause = std::chrono::milliseconds(1);
    while (!(got = set_lock(c.own_fd, F_WRLCK, false))) {
      if (errno != EAGAIN && errno != EACCES) break;
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
  std::lock_guard<std::mutex> lock(c.mu);
  if (!got) {
    c.busy = false;
    c.cv.notify_one();
    return WAIT_TIMEOUT;
  }
  bool abandoned = was_abandoned(c.own_fd);
  mark(c.own_fd, '1');
  c.owner = me;
  c.count = 1;
  return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

bool NamedMutex::release() {
  if (!core_) {
    set_last_error(ERROR_INVALID_HANDLE);
    return false;
  }
  NamedMutexCore& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.owner != std::this_thread::get_id() || c.count == 0) {
    set_last_error(ERROR_NOT_OWNER);
    return false;
  }
  if (--c.count == 0) {
    mark(c.own_fd, '0');
    set_lock(c.own_fd, F_UNLCK, false);
    c.owner = std::thread::id();
    c.busy = false;
    c.cv.notify_one();
  }
  return true;
}

void NamedMutex::close() {
  if (!core_) return;
  {
    std::lock_guard<std::mutex> lock(core_->mu);
    if (core_->owner == std::this_thread::get_id() && core_->count > 0) {
      core_->count = 0;
      mark(core_->own_fd, '0');
      set_lock(core_->own_fd, F_UNLCK, false);
      core_->owner = std::thread::id();
      core_->busy = false;
      core_->cv.notify_one();
    }
  }
  // The last handle of the process closes the files under the registry lock, so a
  // concurrent create() never sees this process's read lock after the core is gone.
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  std::string key = core_->key;
  core_.reset();
  if (auto it = g_cores.find(key); it != g_cores.end() && it->second.expired()) g_cores.erase(it);
}

const std::string& NamedMutex::name() const {
  static const std::string empty;
  return core_ ? core_->name : empty;
}

}  // namespace platform

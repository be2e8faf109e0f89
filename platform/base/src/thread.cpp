// Named threads with a cooperative stop request and an exit code.
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/debug_output.h"

namespace platform {

// Runs a body on one std::thread and lets others wait for its end through the Waitable base. start
// returns once the new thread has stored its id and set its name; at the end that thread keeps the
// exit code, sets finished_ under the state lock and wakes the waiters. A stop request only sets
// an event, which the body has to look at. After a successful join the object can be started
// again.
std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

void set_current_thread_name(const std::string& name) {
  // Linux takes at most 15 bytes and a terminator; a longer name would be refused whole.
  std::string short_name = name.substr(0, 15);
  pthread_setname_np(pthread_self(), short_name.c_str());
}

Thread::~Thread() {
  // Blocks until the body returns, so a body that ignores the stop request holds up the
  // destruction.
  request_stop();
  join(INFINITE);
}

bool Thread::start(std::string name, Body body) {
  // A finished thread stays joinable until join, so a restart needs a join first.
  if (thread_.joinable() || !body) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return false;
  }
  name_ = std::move(name);
  stop_.reset();
  exit_code_ = STILL_ACTIVE;
  {
    std::lock_guard lock(state_lock());
    finished_ = false;
  }
  Event started(true, false);
  try {
    thread_ = std::thread([this, &started, body = std::move(body)]() mutable {
      id_ = current_thread_id();
      set_current_thread_name(name_);
      started.set();
      DWORD code = 0;
      // An exception that left the thread function would end the whole process through
      // std::terminate.
      try {
        code = body(*this);
      } catch (const std::exception& e) {
        debug_output("thread " + name_ + " ended by an exception: " + e.what() + "\n");
        code = ERROR_GEN_FAILURE;
      } catch (...) {
        debug_output("thread " + name_ + " ended by an exception\n");
        code = ERROR_GEN_FAILURE;
      }
      // Stored before finished_, so whoever sees the thread finished reads the final code.
      exit_code_ = code;
      std::unique_lock lock(state_lock());
      finished_ = true;
      wake_waiters(lock);  // touches nothing of this object after letting go of the lock
    });
  } catch (const std::system_error&) {
    set_last_error(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  started.wait(INFINITE);
  return true;
}

void Thread::request_stop() { stop_.set(); }

bool Thread::join(DWORD ms) {
  if (!thread_.joinable()) return true;
  // A thread that waited for its own end would never wake.
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  if (Waitable::wait(ms) != WAIT_OBJECT_0) return false;
  thread_.join();
  return true;
}

bool Thread::running() const {
  std::lock_guard lock(state_lock());
  return thread_.joinable() && !finished_;
}

DWORD Thread::exit_code() const { return exit_code_; }

bool Thread::set_priority(int priority) {
  if (!thread_.joinable()) return false;
  // Windows relative priorities onto nice values: higher priority, lower nice.
  int nice_value = priority >= 15 ? -15 : priority <= -15 ? 19 : -priority * 5;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(id_.load()), nice_value) == 0;
}

}  // namespace platform

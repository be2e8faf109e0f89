// Threads: named, with an id, a cooperative stop request, a join with a time-out
// and an exit code (STILL_ACTIVE, 259, while it runs). No thread is ever killed:
// code that must end a thread asks it to stop, and the thread's waits include its
// stop event so that they wake. A Thread object is itself Waitable: it is
// signalled once the thread function has returned.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/sync.h"

namespace platform {

class Thread : public Waitable {
 public:
  using Body = std::function<DWORD(Thread&)>;

  Thread() = default;
  // Requests a stop and joins. A thread must not destroy its own Thread object.
  ~Thread() override;

  // Starts `body` on a new thread. False when a thread already runs in this object
  // or the system refused one (last error set).
  bool start(std::string name, Body body);

  void request_stop();
  bool stop_requested() const { return stop_.is_set(); }
  // A manual-reset event set by request_stop(), for the thread's own waits.
  Event& stop_event() { return stop_; }

  // Waits up to `ms` for the thread to end and joins it. True when it ended.
  bool join(DWORD ms = INFINITE);
  bool running() const;
  DWORD exit_code() const;
  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }

  // Best-effort priority, -2 (lowest) to 2 (highest) as Windows' relative values;
  // 15 is time-critical. Answers false when the system did not allow it.
  bool set_priority(int priority);

 protected:
  bool is_signalled_locked() const override { return finished_; }

 private:
  std::string name_;
  std::thread thread_;
  Event stop_{true, false};
  std::atomic<std::uint64_t> id_{0};
  std::atomic<DWORD> exit_code_{STILL_ACTIVE};
  bool finished_ = false;  // guarded by the state lock
  std::atomic<bool> started_{false};
  std::atomic<long> native_tid_{0};
};

// The calling thread's id, as the system numbers threads.
std::uint64_t current_thread_id();
// Names the calling thread for debuggers (the system keeps 15 characters).
void set_current_thread_name(const std::string& name);

}  // namespace platform

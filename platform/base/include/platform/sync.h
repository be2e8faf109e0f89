// Synchronisation objects with Windows semantics: a re-entrant critical section,
// events (manual or automatic reset), semaphores, and waits on one object or on
// any of several. Every wait answers WAIT_OBJECT_0 + index when an object was
// signalled, WAIT_TIMEOUT (258) when the time ran out, WAIT_FAILED on bad input.
//
// All objects here may be used from any thread. Each object has a lock of its
// own that guards only its state and its list of waiting threads; no lock is
// shared between objects. A signaller changes the state under the object's lock,
// lets go of it, and only then wakes the waiting threads, so a woken thread never
// wakes into a lock its signaller still holds.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

// A re-entrant lock, owned by the thread that entered it until it leaves as often.
class CriticalSection {
 public:
  void enter() { mutex_.lock(); }
  bool try_enter() { return mutex_.try_lock(); }
  void leave() { mutex_.unlock(); }
  // BasicLockable, so std::lock_guard and std::unique_lock work.
  void lock() { enter(); }
  void unlock() { leave(); }
  bool try_lock() { return try_enter(); }

 private:
  std::recursive_mutex mutex_;
};

struct WaitNode;
struct WaitAccess;

// Something a thread can wait for. A signalled object satisfies a wait; an
// auto-reset event or a semaphore is consumed by the wait it satisfies.
class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable();

  // Waits up to `ms` milliseconds (INFINITE for ever).
  DWORD wait(DWORD ms);

 protected:
  // Called with the object's state lock held.
  virtual bool is_signalled_locked() const = 0;
  virtual void consume_locked() {}
  // The lock that guards the object's state (and its waiters).
  std::mutex& state_lock() const { return mutex_; }
  // Wakes the threads waiting on this object. `lock` holds state_lock(); it is
  // released before the waiters are woken.
  void wake_waiters(std::unique_lock<std::mutex>& lock);

 private:
  friend struct WaitAccess;  // the wait functions' view of the object
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WaitNode>> waiters_;
};

// Waits until any of `objects` is signalled and answers the lowest signalled
// index (consuming only that object). At most 64 objects, like Windows.
DWORD wait_any(std::span<Waitable* const> objects, DWORD ms);
inline DWORD wait_any(std::initializer_list<Waitable*> objects, DWORD ms) {
  return wait_any(std::span<Waitable* const>(objects.begin(), objects.size()), ms);
}
// Waits until every object is signalled at once, then consumes them all.
DWORD wait_all(std::span<Waitable* const> objects, DWORD ms);

class Event : public Waitable {
 public:
  explicit Event(bool manual_reset = false, bool initial_state = false);
  void set();
  void reset();
  bool is_set() const;
  bool manual_reset() const { return manual_; }

 protected:
  bool is_signalled_locked() const override { return state_; }
  void consume_locked() override {
    if (!manual_) state_ = false;
  }

 private:
  const bool manual_;
  bool state_;
};

class Semaphore : public Waitable {
 public:
  // Fails (valid() is false) when initial > maximum or maximum < 1.
  Semaphore(LONG initial, LONG maximum);
  bool valid() const { return maximum_ > 0; }
  // Adds `count`; answers false with ERROR_TOO_MANY_POSTS, changing nothing, when
  // the count would pass the maximum. `previous` receives the count before.
  bool release(LONG count = 1, LONG* previous = nullptr);
  LONG count() const;

 protected:
  bool is_signalled_locked() const override { return count_ > 0; }
  void consume_locked() override { --count_; }

 private:
  LONG count_;
  const LONG maximum_;
};

// Interlocked counters: each answers the new value, like the Windows calls.
inline LONG interlocked_increment(std::atomic<LONG>& v) { return ++v; }
inline LONG interlocked_decrement(std::atomic<LONG>& v) { return --v; }
inline LONG interlocked_exchange(std::atomic<LONG>& v, LONG value) { return v.exchange(value); }
inline LONG interlocked_add(std::atomic<LONG>& v, LONG value) { return v += value; }
// Answers the value before; stores `exchange` only when it equalled `comparand`.
inline LONG interlocked_compare_exchange(std::atomic<LONG>& v, LONG exchange, LONG comparand) {
  v.compare_exchange_strong(comparand, exchange);
  return comparand;
}

}  // namespace platform

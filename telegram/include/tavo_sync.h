// Thin wrappers of the synchronisation objects the telegram library and the servers
// use: a re-entrant critical section, an event, a counting semaphore and a local
// time stamp. They wrap platform/sync.h and platform/clock.h and report failures
// through the error log.
//
// Which to use in new code:
// - A lock that guards data: a plain std::mutex with std::lock_guard (or
//   std::unique_lock when a condition variable waits on it). CTavoCriticalSection
//   only where the lock must be re-entrant or is handed to code that expects it
//   (the device manager's and the telegram maps' locks, whose holders call back
//   into the same object).
// - Waking one thread from another: CTavoEvent (auto reset for "one item is
//   ready", manual reset for "stop" or "started"), whose waits take a time-out;
//   a thread that also waits on a port or socket uses the platform's wait that
//   watches the stop event as well. Never a sleep in a loop.
// - Counting free units (the Profibus semaphore, pool slots): CTavoSemaphore.
// - Queues of telegrams between threads: the library's telegram queues
//   (tavo_queue.h), never a hand-made list under a lock.
// New code holds no lock across a wait for another thread, a send on a line or a
// call through the object layer; the few places that must (the device manager's
// lock across a device start) say so where they take it.
#pragma once
#include <memory>

#include "platform/sync.h"
#include "platform/wintypes.h"

// One re-entrant critical section.
class CTavoCriticalSection {
 public:
  CTavoCriticalSection() = default;
  CTavoCriticalSection(const CTavoCriticalSection&) = delete;
  CTavoCriticalSection& operator=(const CTavoCriticalSection&) = delete;
  virtual ~CTavoCriticalSection() = default;

  void Enter() { cs_.enter(); }
  bool TryEnter() { return cs_.try_enter(); }
  int Leave() {
    cs_.leave();
    return 0;
  }
  // Lockable, so std::lock_guard / std::unique_lock (also with std::try_to_lock) work.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  platform::CriticalSection cs_;
};

// One event. The one-argument constructor makes an auto-reset event.
class CTavoEvent {
 public:
  explicit CTavoEvent(bool initialState);
  CTavoEvent(bool initialState, bool manualReset);
  CTavoEvent(const CTavoEvent&) = delete;
  CTavoEvent& operator=(const CTavoEvent&) = delete;
  virtual ~CTavoEvent() = default;

  // Sets the event; false after an error entry when there is no event.
  bool Post();
  // Resets the event; false after an error entry when there is no event.
  bool Reset();
  // 0 signalled, 1 time-out, -1 failure (after an error entry). ms: INFINITE or -1 waits for ever.
  int Wait(DWORD ms);

  // The wrapped object, for waits on several objects at once; null when creation failed.
  platform::Event* Handle() { return event_.get(); }

 private:
  std::unique_ptr<platform::Event> event_;
};

// One counting semaphore.
class CTavoSemaphore {
 public:
  // `name` is accepted for the callers' sake; the semaphore is local to the process.
  CTavoSemaphore(LONG initialCount, LONG maximumCount, const char* name = nullptr);
  CTavoSemaphore(const CTavoSemaphore&) = delete;
  CTavoSemaphore& operator=(const CTavoSemaphore&) = delete;
  virtual ~CTavoSemaphore() = default;

  // Takes `units` units, waiting up to `ms` for each. WAIT_OBJECT_0 when all were
  // taken (also for 0 units); WAIT_TIMEOUT after giving back the units taken so far
  // when one did not come in time; WAIT_FAILED on failure (units taken are given back).
  DWORD Wait(LONG units, DWORD ms);
  // Gives `units` units back; `previousCount` (may be null) receives the count before.
  bool Release(LONG units, LONG* previousCount = nullptr);

  platform::Semaphore* Handle() { return sem_.valid() ? &sem_ : nullptr; }

 private:
  platform::Semaphore sem_;
};

// A local time stamp with milliseconds.
class CTavoTime {
 public:
  INT year = 0;
  INT month = 0;
  INT day = 0;
  INT hour = 0;
  INT minute = 0;
  INT second = 0;
  INT millisecond = 0;

  // Fills the fields from the local clock.
  void GetLocalTime();
};

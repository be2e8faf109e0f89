// Waits on events, semaphores and threads. One process-wide lock guards the state
// of every waitable object; each waiting thread parks on a condition variable of
// its own that the objects it waits on know about, so a signal wakes exactly the
// threads that wait for that object.
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace platform {

struct WaitNode {
  std::condition_variable cv;
  bool woken = false;
};

namespace {
std::mutex& global_wait_lock() {
  static std::mutex m;
  return m;
}

void detach(std::vector<WaitNode*>& waiters, WaitNode* node) {
  waiters.erase(std::remove(waiters.begin(), waiters.end(), node), waiters.end());
}
}  // namespace

std::mutex& Waitable::wait_lock() { return global_wait_lock(); }

// What the wait functions do with an object, always with the wait lock held.
struct WaitAccess {
  static bool signalled(const Waitable& w) { return w.is_signalled_locked(); }
  static bool try_consume(Waitable& w) {
    if (!w.is_signalled_locked()) return false;
    w.consume_locked();
    return true;
  }
  static std::vector<WaitNode*>& waiters_of(Waitable& w) { return w.waiters_; }
};

Waitable::~Waitable() = default;

void Waitable::wake_waiters_locked() {
  for (WaitNode* node : waiters_) {
    node->woken = true;
    node->cv.notify_one();
  }
}

DWORD Waitable::wait(DWORD ms) {
  Waitable* self = this;
  return wait_any(std::span<Waitable* const>(&self, 1), ms);
}

namespace {

// Parks the calling thread on all `objects` until one of them signals or the
// deadline passes. Called with `lock` held; returns with it held.
bool park(std::unique_lock<std::mutex>& lock, std::span<Waitable* const> objects,
          std::vector<WaitNode*>* lists[], DWORD ms, std::chrono::steady_clock::time_point deadline) {
  WaitNode node;
  for (size_t i = 0; i < objects.size(); ++i) lists[i]->push_back(&node);
  bool in_time = true;
  if (ms == INFINITE) {
    node.cv.wait(lock, [&] { return node.woken; });
  } else {
    in_time = node.cv.wait_until(lock, deadline, [&] { return node.woken; });
  }
  for (size_t i = 0; i < objects.size(); ++i) detach(*lists[i], &node);
  return in_time;
}

}  // namespace

// The one wait loop behind wait_any and wait_all: `try_take` looks at the objects
// under the wait lock and answers the wait's result once it is satisfied.
template <typename TryTake>
static DWORD wait_for(std::span<Waitable* const> objects, DWORD ms, TryTake try_take) {
  if (objects.empty() || objects.size() > 64 ||
      std::any_of(objects.begin(), objects.end(), [](Waitable* w) { return w == nullptr; })) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  std::vector<WaitNode*>* lists[64];
  for (size_t i = 0; i < objects.size(); ++i) lists[i] = &WaitAccess::waiters_of(*objects[i]);
  std::unique_lock lock(global_wait_lock());
  while (true) {
    if (auto r = try_take()) return *r;
    if (ms == 0) return WAIT_TIMEOUT;
    if (!park(lock, objects, lists, ms, deadline)) {
      // One last look: a signal may have come with the time-out.
      if (auto r = try_take()) return *r;
      return WAIT_TIMEOUT;
    }
  }
}

DWORD wait_any(std::span<Waitable* const> objects, DWORD ms) {
  return wait_for(objects, ms, [&]() -> std::optional<DWORD> {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (WaitAccess::try_consume(*objects[i])) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    return std::nullopt;
  });
}

DWORD wait_all(std::span<Waitable* const> objects, DWORD ms) {
  return wait_for(objects, ms, [&]() -> std::optional<DWORD> {
    if (!std::all_of(objects.begin(), objects.end(), [](Waitable* w) { return WaitAccess::signalled(*w); })) {
      return std::nullopt;
    }
    for (Waitable* w : objects) WaitAccess::try_consume(*w);
    return WAIT_OBJECT_0;
  });
}

Event::Event(bool manual_reset, bool initial_state) : manual_(manual_reset), state_(initial_state) {}

void Event::set() {
  std::lock_guard lock(wait_lock());
  state_ = true;
  wake_waiters_locked();
}

void Event::reset() {
  std::lock_guard lock(wait_lock());
  state_ = false;
}

bool Event::is_set() const {
  std::lock_guard lock(wait_lock());
  return state_;
}

Semaphore::Semaphore(LONG initial, LONG maximum)
    : count_(initial), maximum_((maximum < 1 || initial < 0 || initial > maximum) ? 0 : maximum) {
  if (maximum_ == 0) count_ = 0;
}

bool Semaphore::release(LONG count, LONG* previous) {
  std::lock_guard lock(wait_lock());
  if (count < 1 || !valid()) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (count > maximum_ - count_) {
    set_last_error(ERROR_TOO_MANY_POSTS);
    return false;
  }
  if (previous) *previous = count_;
  count_ += count;
  wake_waiters_locked();
  return true;
}

LONG Semaphore::count() const {
  std::lock_guard lock(wait_lock());
  return count_;
}

}  // namespace platform

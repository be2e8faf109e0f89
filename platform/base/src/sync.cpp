// Waits on events, semaphores and threads. Each object guards its state and its
// list of waiting threads with a lock of its own. A waiting thread parks on a node
// of its own (a condition variable with its lock) that it hangs into the lists of
// the objects it waits on; a signal wakes exactly the threads that wait for that
// object, after the signaller has let go of the object's lock. Nodes are shared,
// so a signaller that still holds one after the waiter has gone touches nothing
// freed; a stale wake-up is harmless, as every wake-up looks at the objects again.
#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace platform {

struct WaitNode {
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;  // guarded by mutex
};

namespace {

// The calling thread's node, made once per thread.
const std::shared_ptr<WaitNode>& this_thread_node() {
  thread_local std::shared_ptr<WaitNode> node = std::make_shared<WaitNode>();
  return node;
}

void wake(WaitNode& node) {
  {
    std::lock_guard lock(node.mutex);
    node.woken = true;
  }
  node.cv.notify_one();
}

}  // namespace

// What the wait functions do with an object, always with its state lock held.
struct WaitAccess {
  static std::mutex& lock_of(const Waitable& w) { return w.mutex_; }
  static bool signalled(const Waitable& w) { return w.is_signalled_locked(); }
  static bool try_consume(Waitable& w) {
    if (!w.is_signalled_locked()) return false;
    w.consume_locked();
    return true;
  }
  static void attach(Waitable& w, const std::shared_ptr<WaitNode>& node) {
    std::lock_guard lock(w.mutex_);
    w.waiters_.push_back(node);
  }
  static void detach(Waitable& w, const WaitNode* node) {
    std::lock_guard lock(w.mutex_);
    auto it = std::find_if(w.waiters_.begin(), w.waiters_.end(), [&](const auto& n) { return n.get() == node; });
    if (it != w.waiters_.end()) w.waiters_.erase(it);
  }
};

Waitable::~Waitable() = default;

void Waitable::wake_waiters(std::unique_lock<std::mutex>& lock) {
  if (waiters_.empty()) {
    lock.unlock();
    return;
  }
  if (waiters_.size() == 1) {
    std::shared_ptr<WaitNode> one = waiters_.front();
    lock.unlock();
    wake(*one);
    return;
  }
  std::vector<std::shared_ptr<WaitNode>> all = waiters_;
  lock.unlock();
  for (auto& node : all) wake(*node);
}

DWORD Waitable::wait(DWORD ms) {
  Waitable* self = this;
  return wait_any(std::span<Waitable* const>(&self, 1), ms);
}

// The one wait loop behind wait_any and wait_all: `try_take` looks at the objects
// (under their locks) and answers the wait's result once it is satisfied.
template <typename TryTake>
static DWORD wait_for(std::span<Waitable* const> objects, DWORD ms, TryTake try_take) {
  if (objects.empty() || objects.size() > 64 ||
      std::any_of(objects.begin(), objects.end(), [](Waitable* w) { return w == nullptr; })) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (auto r = try_take()) return *r;
  if (ms == 0) return WAIT_TIMEOUT;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  const std::shared_ptr<WaitNode>& node = this_thread_node();
  while (true) {
    {
      std::lock_guard lock(node->mutex);
      node->woken = false;
    }
    for (Waitable* w : objects) WaitAccess::attach(*w, node);
    // A signal that came before the node hung in the lists is seen here.
    std::optional<DWORD> r = try_take();
    bool in_time = true;
    if (!r) {
      std::unique_lock lock(node->mutex);
      if (ms == INFINITE) {
        node->cv.wait(lock, [&] { return node->woken; });
      } else {
        in_time = node->cv.wait_until(lock, deadline, [&] { return node->woken; });
      }
    }
    for (Waitable* w : objects) WaitAccess::detach(*w, node.get());
    if (r) return *r;
    if (!in_time) {
      // One last look: a signal may have come with the time-out.
      if (auto last = try_take()) return *last;
      return WAIT_TIMEOUT;
    }
    if (auto got = try_take()) return *got;
  }
}

DWORD wait_any(std::span<Waitable* const> objects, DWORD ms) {
  return wait_for(objects, ms, [&]() -> std::optional<DWORD> {
    for (size_t i = 0; i < objects.size(); ++i) {
      std::lock_guard lock(WaitAccess::lock_of(*objects[i]));
      if (WaitAccess::try_consume(*objects[i])) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    return std::nullopt;
  });
}

DWORD wait_all(std::span<Waitable* const> objects, DWORD ms) {
  // Every object is locked at once, always in the same (address) order, so that
  // "all signalled" is seen and consumed as one step.
  std::vector<Waitable*> order(objects.begin(), objects.end());
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  return wait_for(objects, ms, [&]() -> std::optional<DWORD> {
    std::vector<std::unique_lock<std::mutex>> locks;
    locks.reserve(order.size());
    for (Waitable* w : order) locks.emplace_back(WaitAccess::lock_of(*w));
    if (!std::all_of(order.begin(), order.end(), [](Waitable* w) { return WaitAccess::signalled(*w); })) {
      return std::nullopt;
    }
    for (Waitable* w : objects) WaitAccess::try_consume(*w);
    return WAIT_OBJECT_0;
  });
}

Event::Event(bool manual_reset, bool initial_state) : manual_(manual_reset), state_(initial_state) {}

void Event::set() {
  std::unique_lock lock(state_lock());
  state_ = true;
  wake_waiters(lock);
}

void Event::reset() {
  std::lock_guard lock(state_lock());
  state_ = false;
}

bool Event::is_set() const {
  std::lock_guard lock(state_lock());
  return state_;
}

Semaphore::Semaphore(LONG initial, LONG maximum)
    : count_(initial), maximum_((maximum < 1 || initial < 0 || initial > maximum) ? 0 : maximum) {
  if (maximum_ == 0) count_ = 0;
}

bool Semaphore::release(LONG count, LONG* previous) {
  std::unique_lock lock(state_lock());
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
  wake_waiters(lock);
  return true;
}

LONG Semaphore::count() const {
  std::lock_guard lock(state_lock());
  return count_;
}

}  // namespace platform

// The watch over calls that reader loops run themselves (see call_watch.h).
#include "call_watch.h"

#include <thread>

#include "connection.h"

namespace platform::com {
namespace {
// Ticks without a running call before the watch sleeps until the next one starts.
constexpr int kQuietTicks = 50;
}  // namespace

CallWatch& CallWatch::instance() {
  static CallWatch* watch = new CallWatch;  // lives as long as the process, like its thread
  return *watch;
}

void CallWatch::add(Connection* conn) {
  std::lock_guard lock(mutex_);
  seen_[conn] = 0;
  if (!thread_started_) {
    thread_started_ = true;
    std::thread([this] { run(); }).detach();
  }
}

void CallWatch::remove(Connection* conn) {
  std::lock_guard lock(mutex_);
  seen_.erase(conn);
}

void CallWatch::call_started() {
  if (running_.fetch_add(1) == 0 && sleeping_.load()) {
    std::lock_guard lock(mutex_);
    cv_.notify_one();
  }
}

void CallWatch::run() {
  std::unique_lock lock(mutex_);
  int quiet = 0;
  for (;;) {
    if (running_.load() > 0) {
      quiet = 0;
    } else if (++quiet > kQuietTicks) {
      sleeping_.store(true);
      cv_.wait(lock, [&] { return running_.load() > 0; });
      sleeping_.store(false);
      quiet = 0;
    }
    cv_.wait_for(lock, kTick);
    // A connection is removed under this lock before it goes, so every one seen
    // here is alive; one whose call runs has a reference held by that call.
    for (auto& [conn, last] : seen_) {
      const std::uint64_t now = conn->inline_call();
      if (now != 0 && now == last) {
        conn->hand_off(now);
        last = 0;
      } else {
        last = now;
      }
    }
  }
}

}  // namespace platform::com

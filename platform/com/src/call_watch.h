// The watch over calls that reader loops run themselves. A reader loop runs each
// call it reads on its own thread (no hand-off for a short call); while such a
// call runs, nothing else of its connection is read. The watch looks at the
// loops every tick: a call still running at the next look (it has run between
// one and two ticks) has its connection's reading handed to a new loop on a
// worker thread. A call that calls out hands reading off at once (Connection::call).
//
// One watch thread per process, made with the first loop; it sleeps without a
// tick while no call runs for a while. Any thread may call every method.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

namespace platform::com {

class Connection;

class CallWatch {
 public:
  static constexpr auto kTick = std::chrono::milliseconds(2);

  static CallWatch& instance();
  // A connection with a reader loop, watched until remove (its destructor).
  void add(Connection* conn);
  void remove(Connection* conn);
  // A loop starts and ends a call of its own.
  void call_started();
  void call_ended() { running_.fetch_sub(1); }

 private:
  CallWatch() = default;
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::map<Connection*, std::uint64_t> seen_;  // the call seen running at the last look
  bool thread_started_ = false;
  std::atomic<int> running_{0};
  std::atomic<bool> sleeping_{false};
};

}  // namespace platform::com

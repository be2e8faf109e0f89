// Worker pool: a queue and threads that grow with the number of jobs waiting.
#include "worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::com {
namespace {

struct PoolState {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> jobs;
  int threads = 0;
  int idle = 0;
};

PoolState& state() {
  // Never destroyed: worker threads may still run while the process exits.
  static PoolState* s = new PoolState;
  return *s;
}

constexpr auto kIdleEnd = std::chrono::seconds(20);
// Enough for every call that may wait on another (callbacks, many clients); a
// flood of calls beyond it waits in the queue instead of exhausting the process.
constexpr int kMaxThreads = 256;

}  // namespace

WorkerPool& WorkerPool::instance() {
  static WorkerPool* pool = new WorkerPool;
  return *pool;
}

void WorkerPool::post(std::function<void()> job) {
  PoolState& s = state();
  bool spawn = false;
  {
    std::lock_guard lock(s.mutex);
    s.jobs.push_back(std::move(job));
    if (static_cast<int>(s.jobs.size()) > s.idle && s.threads < kMaxThreads) {
      ++s.threads;
      spawn = true;
    }
  }
  if (spawn) {
    std::thread([this] { worker(); }).detach();
  } else {
    s.cv.notify_one();
  }
}

int WorkerPool::threads() const {
  PoolState& s = state();
  std::lock_guard lock(s.mutex);
  return s.threads;
}

void WorkerPool::worker() {
  PoolState& s = state();
  std::unique_lock lock(s.mutex);
  for (;;) {
    if (s.jobs.empty()) {
      ++s.idle;
      bool got = s.cv.wait_for(lock, kIdleEnd, [&] { return !s.jobs.empty(); });
      --s.idle;
      if (!got) {
        --s.threads;
        return;
      }
    }
    std::function<void()> job = std::move(s.jobs.front());
    s.jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

}  // namespace platform::com

// Thread message queues: one queue per thread id, made on first use. A queue of a
// thread that has ended is removed when the thread ends (thread_local guard).
#include "platform/message_queue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/errors.h"

namespace platform {
namespace {

// Carries messages to a thread by its id: a post appends to the target's queue and wakes it, and
// the target takes them out oldest first, blocking in GetMessage or just looking with PeekMessage.
// The table's mutex is held only to find or drop a queue, each queue's own mutex guards its
// messages, and the two are never held together. Shared ownership keeps a queue valid for a poster
// while its thread ends.
struct Queue {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<MSG> messages;
};

struct Queues {
  std::mutex mutex;
  std::map<DWORD, std::shared_ptr<Queue>> by_thread;
};

Queues& queues() {
  static Queues* q = new Queues;  // lives as long as the process
  return *q;
}

std::shared_ptr<Queue> queue_of(DWORD id) {
  Queues& q = queues();
  std::lock_guard lock(q.mutex);
  // Also makes the queue when a poster comes first, so its message waits until the thread reads.
  auto& slot = q.by_thread[id];
  if (!slot) slot = std::make_shared<Queue>();
  return slot;
}

// Drops the calling thread's queue when the thread ends.
struct QueueGuard {
  DWORD id = 0;
  ~QueueGuard() {
    if (id == 0) return;
    Queues& q = queues();
    std::lock_guard lock(q.mutex);
    q.by_thread.erase(id);
  }
};
thread_local QueueGuard t_guard;

std::shared_ptr<Queue> own_queue() {
  DWORD id = GetCurrentThreadId();
  // Arms the guard; with id 0 its destructor removes nothing.
  t_guard.id = id;
  return queue_of(id);
}

bool in_filter(const MSG& m, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

}  // namespace

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

BOOL GetMessage(MSG* msg, void*, UINT lo, UINT hi) {
  auto q = own_queue();
  std::unique_lock lock(q->mutex);
  for (;;) {
    for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
      // WM_QUIT passes every filter, so a loop reading a narrow range still ends, even with
      // unmatched older messages left queued.
      if (in_filter(*it, lo, hi) || it->message == WM_QUIT) {
        *msg = *it;
        q->messages.erase(it);
        return msg->message == WM_QUIT ? FALSE : TRUE;
      }
    }
    // Each wake rescans from the front, since it may be spurious or for a message outside the
    // filter.
    q->cv.wait(lock);
  }
}

BOOL PeekMessage(MSG* msg, void*, UINT lo, UINT hi, UINT remove) {
  auto q = own_queue();
  std::lock_guard lock(q->mutex);
  for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
    if (in_filter(*it, lo, hi)) {
      *msg = *it;
      if (remove & PM_REMOVE) q->messages.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL PostThreadMessage(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  if (thread_id == 0) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = queue_of(thread_id);
  {
    std::lock_guard lock(q->mutex);
    MSG m;
    m.message = message;
    m.wParam = wparam;
    m.lParam = lparam;
    q->messages.push_back(m);
  }
  q->cv.notify_all();
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  PostThreadMessage(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(exit_code), 0);
}

}  // namespace platform

// The queue table (see task_queues.h). A queue record is shared-owned, so a
// thread still waiting on a queue that is being deleted keeps its record alive
// and wakes with a time-out instead of touching freed memory.
#include "queues/task_queues.h"

#include <memory>
#include <mutex>
#include <vector>

#include "log/service_log.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/sync.h"

namespace profibus {

namespace {

// Passes values between threads through bounded rings. TQpost and TQpend fetch the shared record
// with find, which holds the table lock just for the copy, and then work under that queue's own
// lock, so queues do not block each other. A post stores its value before it releases the
// semaphore, and a pend waits on the semaphore before it takes the lock; this order means a woken
// thread finds a stored value.
struct TasQueue {
  explicit TasQueue(std::int16_t size) : ring(static_cast<std::size_t>(size), 0), sem(0, size) {}
  std::vector<TasValue> ring;
  std::size_t read = 0;
  std::size_t write = 0;
  platform::Semaphore sem;
  std::mutex lock;
};

std::mutex g_table_mutex;
std::shared_ptr<TasQueue> g_table[kMaxCards][kTasQueueCount];

bool valid(int queue, int card) {
  return card >= 0 && card < kMaxCards && queue >= 0 && queue < kTasQueueCount;
}

std::shared_ptr<TasQueue> find(int queue, int card) {
  if (!valid(queue, card)) return nullptr;
  std::lock_guard lock(g_table_mutex);
  return g_table[card][queue];
}

}  // namespace

PbError TasInit(int card) {
  if (card < 0 || card >= kMaxCards) return kErrQueueNotCreated;
  std::lock_guard lock(g_table_mutex);
  // Drops only the table's reference; a thread still inside a queue keeps its record until it
  // leaves.
  for (auto& q : g_table[card]) q.reset();
  return kOk;
}

PbError TasQcreate(int queue, std::int16_t size, int card) {
  if (!valid(queue, card) || size <= 0) return kErrQueueNotCreated;
  std::lock_guard lock(g_table_mutex);
  // An existing queue is not replaced: it has to go through TasQdelete or TasInit first, or its
  // values would be lost.
  if (g_table[card][queue]) return kErrQueueNotCreated;
  std::shared_ptr<TasQueue> q;
  try {
    q = std::make_shared<TasQueue>(size);
  } catch (const std::bad_alloc&) {
    return kErrQueueNotCreated;
  }
  g_table[card][queue] = std::move(q);
  return kOk;
}

PbError TQpost(int queue, TasValue value, int card) {
  auto q = find(queue, card);
  if (!q || value == 0) return kErrQueueNotCreated;
  PbError result = kOk;
  {
    std::lock_guard lock(q->lock);
    // The ring is full when the next slot is still occupied: with size 2, two posts bring write
    // back to 0, where the first value still lies.
    if (q->ring[q->write] != 0) {
      result = kErrQueueFull;
    } else {
      std::size_t at = q->write;
      q->ring[at] = value;
      q->write = (at + 1) % q->ring.size();
      // Without a semaphore count the value could never be fetched properly, so the store is
      // undone while the lock is still held.
      if (!q->sem.release()) {
        PbLog(1, "[%d]TQpost: ReleaseSemaphore Error %d, qID: %d", card,
              static_cast<int>(platform::last_error()), queue);
        q->ring[at] = 0;
        q->write = at;
        result = kErrQueueNotCreated;
      }
    }
  }
  // Slows down a caller that retries; the lock is already released, so readers can empty the ring
  // meanwhile.
  if (result == kErrQueueFull) platform::sleep_ms(100);
  return result;
}

PbError TQpend(int queue, std::uint32_t timeout_ms, TasValue* value, int card) {
  auto q = find(queue, card);
  if (!q) return kErrQueueNotCreated;
  DWORD r = q->sem.wait(timeout_ms);
  // A successful wait gives 0; a time-out (258) and WAIT_FAILED both lie far above the limit.
  if (r < 40) {
    std::lock_guard lock(q->lock);
    *value = q->ring[q->read];
    q->ring[q->read] = 0;
    q->read = (q->read + 1) % q->ring.size();
    return kOk;
  }
  PbLog(5, "[%d]TQpend: WFSO Err returned event %d (Limit: <%d), qID: %d", card,
        static_cast<int>(r), 40, queue);
  if (r == WAIT_FAILED)
    PbLog(5, "[%d]TQpend: WFSO error %d", card, static_cast<int>(platform::last_error()));
  return kErrTimeout;
}

PbError TasQdelete(int queue, int card) {
  if (!valid(queue, card)) return kErrQueueNotCreated;
  std::lock_guard lock(g_table_mutex);
  if (!g_table[card][queue]) return kErrQueueNotCreated;
  g_table[card][queue].reset();
  return kOk;
}

}  // namespace profibus

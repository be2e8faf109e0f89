// The intrusive queue and its waitable, locked form.
#include "tavo_queue.h"

#include <mutex>

#include "platform/clock.h"

// Links elements through their own next pointer, so queuing allocates nothing and the queue never
// deletes an element. The base class does no locking. The pend queue runs the same operations
// under its lock and posts a signal after each put, which WaitAndGet waits for. Its walks, by
// GetFirst and GetNext or by a Walk object, keep the lock held between calls.
CTavoQueueElement* CTavoQueue::Put(CTavoQueueElement* element) {
  if (!element) return nullptr;
  element->next = nullptr;
  if (tail_)
    tail_->next = element;
  else
    head_ = element;
  tail_ = element;
  ++count_;
  return element;
}

CTavoQueueElement* CTavoQueue::PutHead(CTavoQueueElement* element) {
  if (!element) return nullptr;
  element->next = head_;
  head_ = element;
  // In an empty queue the new head is also the tail; with a null tail the next Put would overwrite
  // head_ and lose this element.
  if (!tail_) tail_ = element;
  ++count_;
  return element;
}

CTavoQueueElement* CTavoQueue::Get() {
  CTavoQueueElement* element = head_;
  if (!element) return nullptr;
  head_ = element->next;
  // A stale tail would make the next Put link behind an element already handed out.
  if (!head_) tail_ = nullptr;
  element->next = nullptr;
  --count_;
  return element;
}

CTavoQueueElement* CTavoQueue::GetFirst() { return head_; }

CTavoQueueElement* CTavoQueue::GetNext(CTavoQueueElement*& position) {
  CTavoQueueElement* element = position;
  if (element) position = element->next;
  return element;
}

void CTavoQueue::SetName(const char* name) {
  hasName_ = name != nullptr;
  name_ = name ? name : "";
}

CTavoQueueElement* CTavoPendQueue::Put(CTavoQueueElement* element) {
  {
    std::lock_guard g(lock_);
    CTavoQueue::Put(element);
  }
  // Posted after the lock is released, so the woken thread does not run straight into it.
  signal_.Post();
  return element;
}

CTavoQueueElement* CTavoPendQueue::PutHead(CTavoQueueElement* element) {
  {
    std::lock_guard g(lock_);
    CTavoQueue::PutHead(element);
  }
  signal_.Post();
  return element;
}

CTavoQueueElement* CTavoPendQueue::Get() {
  std::lock_guard g(lock_);
  return CTavoQueue::Get();
}

// Returns with the lock still held unless the queue is empty. GetNext releases it when it hands
// out the last element, so a caller has to walk to the end.
CTavoQueueElement* CTavoPendQueue::GetFirst() {
  lock_.Enter();
  CTavoQueueElement* first = CTavoQueue::GetFirst();
  if (!first) lock_.Leave();
  return first;
}

CTavoQueueElement* CTavoPendQueue::GetNext(CTavoQueueElement*& position) {
  CTavoQueueElement* element = CTavoQueue::GetNext(position);
  if (element && !position) lock_.Leave();
  return element;
}

CTavoQueueElement* CTavoPendQueue::WaitAndGet(DWORD ms, platform::Waitable* cancel) {
  // A signal can be left over when a plain Get took the element it announced; such
  // a wake-up finds the queue empty and waits again for the rest of the time.
  const std::uint64_t start = platform::tick_ms();
  DWORD remaining = ms;
  for (;;) {
    if (cancel) {
      platform::Event* signal = signal_.Handle();
      // Index 0 is the signal, so a cancel, a timeout and a failed wait all end in null.
      if (!signal || platform::wait_any({signal, cancel}, remaining) != WAIT_OBJECT_0) return nullptr;
    } else if (signal_.Wait(remaining) != 0) {
      return nullptr;
    }
    CTavoQueueElement* element = nullptr;
    bool more = false;
    {
      std::lock_guard g(lock_);
      element = CTavoQueue::Get();
      more = head_ != nullptr;
    }
    // An event does not count its posts: two puts may leave one signal, so the rest is announced
    // again for the next waiter.
    if (more) signal_.Post();
    if (element) return element;
    if (ms != INFINITE) {
      std::uint64_t spent = platform::tick_ms() - start;
      if (spent >= ms) return nullptr;
      // With ms 500 and 200 already spent, the next wait gets 300.
      remaining = static_cast<DWORD>(ms - spent);
    }
  }
}

CTavoPendQueue::Walk::Walk(CTavoPendQueue& queue) : queue_(queue) {
  queue_.lock_.Enter();
  position_ = queue_.head_;
}

CTavoPendQueue::Walk::~Walk() { queue_.lock_.Leave(); }

CTavoQueueElement* CTavoPendQueue::Walk::Next() {
  CTavoQueueElement* element = position_;
  if (element) position_ = element->next;
  return element;
}

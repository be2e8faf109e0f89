// Intrusive queues of the telegram library. CTavoQueue links CTavoQueueElement
// objects through their `next` pointer and takes no lock; CTavoPendQueue adds a lock
// and an auto-reset signal so that any number of threads can put and wait-take.
// A queue never owns or frees its elements; an element is in at most one queue.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "tavo_sync.h"

class CTavoQueueElement {
 public:
  CTavoQueueElement() = default;
  virtual ~CTavoQueueElement() = default;
  CTavoQueueElement* next = nullptr;
};

class CTavoQueue {
 public:
  CTavoQueue() = default;
  CTavoQueue(const CTavoQueue&) = delete;
  CTavoQueue& operator=(const CTavoQueue&) = delete;
  virtual ~CTavoQueue() = default;

  // Appends at the tail; answers the element.
  virtual CTavoQueueElement* Put(CTavoQueueElement* element);
  // Inserts at the head; answers the element.
  virtual CTavoQueueElement* PutHead(CTavoQueueElement* element);
  // Removes and answers the head; null when empty.
  virtual CTavoQueueElement* Get();
  // The head, not removed.
  virtual CTavoQueueElement* GetFirst();
  // Answers the element at `position` and moves the position to its next.
  virtual CTavoQueueElement* GetNext(CTavoQueueElement*& position);

  // Replaces the name by a copy; null leaves the queue without a name.
  void SetName(const char* name);
  // The name, or null when it has none. "Uninitialized" after construction.
  const char* GetName() const { return hasName_ ? name_.c_str() : nullptr; }
  LONG GetCount() const { return count_; }

 protected:
  CTavoQueueElement* head_ = nullptr;
  CTavoQueueElement* tail_ = nullptr;
  std::string name_ = "Uninitialized";
  bool hasName_ = true;
  LONG count_ = 0;
};

class CTavoPendQueue : public CTavoQueue {
 public:
  CTavoPendQueue() = default;

  // As in CTavoQueue, under the lock; then the signal is set.
  CTavoQueueElement* Put(CTavoQueueElement* element) override;
  CTavoQueueElement* PutHead(CTavoQueueElement* element) override;
  // Removes and answers the head under the lock, without waiting.
  CTavoQueueElement* Get() override;
  // Takes the lock and answers the head; the lock is given back at once only when
  // the queue is empty, otherwise by the GetNext call whose position becomes null.
  // Such a walk must run to its end: prefer Walk, which cannot leave the lock held.
  CTavoQueueElement* GetFirst() override;
  CTavoQueueElement* GetNext(CTavoQueueElement*& position) override;

  // Waits up to `ms` (INFINITE or -1: for ever) for an element and takes the head;
  // null when none came in time, or at once when `cancel` (may be null) is set.
  // While elements remain, the signal is passed on so that the next waiting
  // reader wakes.
  virtual CTavoQueueElement* WaitAndGet(DWORD ms, platform::Waitable* cancel = nullptr);

  // A walk over the queue that holds the lock for its lifetime:
  //   for (CTavoPendQueue::Walk w(queue); auto* e = w.Next();) { ... }
  // Leaving the loop early (break, return, exception) gives the lock back.
  class Walk {
   public:
    explicit Walk(CTavoPendQueue& queue);
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    // The next element, null at the end.
    CTavoQueueElement* Next();

   private:
    CTavoPendQueue& queue_;
    CTavoQueueElement* position_;
  };

  // The queue's lock, for callers that must make several steps atomic.
  CTavoCriticalSection& Lock() { return lock_; }

 private:
  CTavoCriticalSection lock_;
  CTavoEvent signal_{false};
};

// Intrusive first-in first-out queues. CKelvQueue links CKelvQueueElement objects
// through their next link and takes no lock (one thread at a time).
// CKelvPendQueue adds a lock and an auto-reset element-available event, for
// producers on any thread and a consumer that waits with a time-out.
//
// A queue owns the elements it holds: its destructor deletes the elements left
// (through their virtual destructor). An element is in at most one queue. An
// exception inside an operation is logged as "Exception" and goes no further;
// the element stays linked (the links are set before anything can throw).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "kelv/sync/kelvevent.h"
#include "platform/wintypes.h"

namespace nsKelvUtilities {

class CKelvQueueElement {
 public:
  CKelvQueueElement() = default;
  CKelvQueueElement(const CKelvQueueElement&) = delete;
  CKelvQueueElement& operator=(const CKelvQueueElement&) = delete;
  virtual ~CKelvQueueElement() = default;
  CKelvQueueElement* GetNextElement() const { return m_pNext; }
  void SetNextElement(CKelvQueueElement* next) { m_pNext = next; }

 private:
  CKelvQueueElement* m_pNext = nullptr;
};

class CKelvQueue {
 public:
  CKelvQueue();
  explicit CKelvQueue(const TCHAR* name);
  CKelvQueue(const CKelvQueue&) = delete;
  CKelvQueue& operator=(const CKelvQueue&) = delete;
  virtual ~CKelvQueue();

  // A null element is ignored.
  virtual void Enqueue(CKelvQueueElement* element);
  virtual void EnqueueFront(CKelvQueueElement* element);
  // The head, removed; null when empty. The element then belongs to the caller.
  virtual CKelvQueueElement* Dequeue();
  virtual CKelvQueueElement* GetHead();
  // Answers the element at the cursor and moves the cursor on; null for a null cursor.
  virtual CKelvQueueElement* GetNext(CKelvQueueElement*& cursor);

  const TCHAR* GetQueueName() const { return m_HasName ? m_Name.c_str() : nullptr; }
  void SetQueueName(const TCHAR* name);
  std::int32_t GetCount() const { return m_Count; }
  bool IsEmpty() const { return m_Count == 0; }

 protected:
  void EnqueueUnlocked(CKelvQueueElement* element, bool front);
  CKelvQueueElement* DequeueUnlocked();
  void LogStep(const TCHAR* function, const TCHAR* step, const void* element);
  // "Exception" at level 50 under the operation's qualified name.
  void LogException(const TCHAR* function);

  CDebugLogger* m_pLogger = nullptr;

 private:
  void InitVars(const TCHAR* name);

  CKelvQueueElement* m_pHead = nullptr;
  CKelvQueueElement* m_pTail = nullptr;
  std::u16string m_Name;
  bool m_HasName = true;
  std::atomic<std::int32_t> m_Count{0};
};

class CKelvPendQueue : public CKelvQueue {
 public:
  CKelvPendQueue();
  explicit CKelvPendQueue(const TCHAR* name);
  ~CKelvPendQueue() override;

  // Under the lock, then the element-available event is set.
  void Enqueue(CKelvQueueElement* element) override;
  void EnqueueFront(CKelvQueueElement* element) override;
  // Takes the head under the lock, without waiting.
  CKelvQueueElement* Dequeue() override;
  // Waits up to `milliseconds` (0 polls, INFINITE for ever) for an element and takes
  // the head; null after a time-out. While elements remain the event is set again.
  virtual CKelvQueueElement* WaitAndDequeue(DWORD milliseconds);

  // A walk that holds the lock: GetHead takes it (and gives it back at once on an
  // empty queue); GetNext gives it back when it hands out the last element. Such a
  // walk must run to its end; ForEach cannot leave the lock held.
  CKelvQueueElement* GetHead() override;
  CKelvQueueElement* GetNext(CKelvQueueElement*& cursor) override;
  void ForEach(const std::function<void(CKelvQueueElement*)>& visit);

 private:
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  std::unique_ptr<CKelvEvent> m_pElementAvailable;
};

}  // namespace nsKelvUtilities

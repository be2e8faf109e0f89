// Element addresses are logged as ">0x%.08X<" with their low 32 bits, so the log
// lines keep their width on a 64-bit build.
#include "kelv/queues/kelvqueue.h"

#include <cassert>
#include <cstdint>

namespace nsKelvUtilities {

namespace {
// Keeps elements in a singly linked list with head, tail and count, and adds a variant that
// threads can wait on. CKelvQueue does the linking in EnqueueUnlocked and DequeueUnlocked and
// takes no lock; CKelvPendQueue wraps these operations in its critical section and signals
// m_pElementAvailable so that WaitAndDequeue can sleep until something arrives. The link is stored
// in the element itself, so an element can be in only one queue at a time. Steps are logged
// through the shared CDebugLogger.
std::uint32_t Low32(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
}  // namespace

CKelvQueue::CKelvQueue() { InitVars(u"Undefined"); }

CKelvQueue::CKelvQueue(const TCHAR* name) { InitVars(name ? name : u"Undefined"); }

void CKelvQueue::InitVars(const TCHAR* name) {
  m_pLogger = CDebugLogger::GetInstance();
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  try {
    m_Name = name;
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::InitVars");
  }
}

// Swallows whatever the logger throws, since it is called from catch blocks, including the
// destructor's.
void CKelvQueue::LogException(const TCHAR* function) {
  try {
    if (m_pLogger) m_pLogger->Print(KELV_LEVEL_ERROR, function, u"Exception");
  } catch (...) {
  }
}

// Deletes the elements still linked: the queue owns an element from Enqueue until Dequeue hands it
// back.
CKelvQueue::~CKelvQueue() {
  try {
    if (m_Count > 0) {
      m_pLogger->Print(KELV_LEVEL_TRACE, u"nsKelvUtilities::CKelvQueue::~CKelvQueue",
                       u"Queue: >%s< Destructor: count = >%ld< elements left in queue!", m_Name.c_str(),
                       std::int32_t(m_Count));
    }
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::~CKelvQueue");
  }
  while (CKelvQueueElement* e = DequeueUnlocked()) delete e;
}

void CKelvQueue::SetQueueName(const TCHAR* name) {
  try {
    m_HasName = name != nullptr;
    m_Name = name ? name : u"";
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::SetQueueName");
  }
}

void CKelvQueue::LogStep(const TCHAR* function, const TCHAR* step, const void* element) {
  m_pLogger->Print(KELV_LEVEL_TRACE, function, u"Queue: >%s< %s : >0x%.08X<, count = >%ld<", m_Name.c_str(), step,
                   Low32(element), std::int32_t(m_Count));
}

// The caller has to rule out null. A and B added at the back and then C at the front give the
// order C, A, B. In an empty queue both ways set head and tail to the same element.
void CKelvQueue::EnqueueUnlocked(CKelvQueueElement* element, bool front) {
  if (front) {
    element->SetNextElement(m_pHead);
    m_pHead = element;
    if (!m_pTail) m_pTail = element;
  } else {
    element->SetNextElement(nullptr);
    if (m_pTail) {
      m_pTail->SetNextElement(element);
    } else {
      m_pHead = element;
    }
    m_pTail = element;
  }
  ++m_Count;
}

CKelvQueueElement* CKelvQueue::DequeueUnlocked() {
  CKelvQueueElement* e = m_pHead;
  if (e) {
    m_pHead = e->GetNextElement();
    // After the last element the tail must go too, or the next Enqueue would link onto an element
    // already handed out.
    if (!m_pHead) m_pTail = nullptr;
    e->SetNextElement(nullptr);
    --m_Count;
  }
  return e;
}

void CKelvQueue::Enqueue(CKelvQueueElement* element) {
  if (!element) return;
  EnqueueUnlocked(element, false);
  // The element is linked by now, so an exception from logging leaves the queue intact.
  try {
    LogStep(u"nsKelvUtilities::CKelvQueue::Enqueue", u"Enqueue", element);
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::Enqueue");
  }
}

void CKelvQueue::EnqueueFront(CKelvQueueElement* element) {
  if (!element) return;
  EnqueueUnlocked(element, true);
  try {
    LogStep(u"nsKelvUtilities::CKelvQueue::EnqueueFront", u"EnqueueFront", element);
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::EnqueueFront");
  }
}

CKelvQueueElement* CKelvQueue::Dequeue() {
  // Null for an empty queue, which is logged as well, with address 0.
  CKelvQueueElement* e = DequeueUnlocked();
  try {
    LogStep(u"nsKelvUtilities::CKelvQueue::Dequeue", u"Dequeue", e);
  } catch (...) {
    LogException(u"nsKelvUtilities::CKelvQueue::Dequeue");
  }
  return e;
}

CKelvQueueElement* CKelvQueue::GetHead() { return m_pHead; }

// Moves the cursor on before returning, so the caller no longer needs the returned element to
// continue. A walk starts with the cursor set to GetHead().
CKelvQueueElement* CKelvQueue::GetNext(CKelvQueueElement*& cursor) {
  CKelvQueueElement* e = cursor;
  if (e) cursor = e->GetNextElement();
  return e;
}

// --- CKelvPendQueue -------------------------------------------------------------

CKelvPendQueue::CKelvPendQueue() : CKelvPendQueue(u"Undefined") {}

CKelvPendQueue::CKelvPendQueue(const TCHAR* name)
    : CKelvQueue(name),
      m_pCriticalSection(std::make_unique<CKelvCriticalSection>(u"KelvPendQueue")),
      m_pElementAvailable(std::make_unique<CKelvEvent>(false, KELV_LEVEL_INFO)) {
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CKelvPendQueue::~CKelvPendQueue() = default;

void CKelvPendQueue::Enqueue(CKelvQueueElement* element) {
  if (!element) return;
  m_pCriticalSection->Enter(u"nsKelvUtilities::CKelvPendQueue::Enqueue");
  CKelvQueue::Enqueue(element);
  m_pCriticalSection->Leave(u"nsKelvUtilities::CKelvPendQueue::Enqueue");
  // Signalled after the lock is released, so a woken thread doesn't run straight into it.
  m_pElementAvailable->Set();
}

void CKelvPendQueue::EnqueueFront(CKelvQueueElement* element) {
  if (!element) return;
  m_pCriticalSection->Enter(u"nsKelvUtilities::CKelvPendQueue::EnqueueFront");
  CKelvQueue::EnqueueFront(element);
  m_pCriticalSection->Leave(u"nsKelvUtilities::CKelvPendQueue::EnqueueFront");
  m_pElementAvailable->Set();
}

CKelvQueueElement* CKelvPendQueue::Dequeue() {
  std::lock_guard lock(*m_pCriticalSection);
  return CKelvQueue::Dequeue();
}

// Null means that the wait didn't succeed, or that another thread took the element between the
// signal and the lock.
CKelvQueueElement* CKelvPendQueue::WaitAndDequeue(DWORD milliseconds) {
  if (m_pElementAvailable->Wait(milliseconds) != 0) return nullptr;
  std::lock_guard lock(*m_pCriticalSection);
  CKelvQueueElement* e = CKelvQueue::Dequeue();
  // Several Enqueue calls may have left just one signal, so it is raised again while elements
  // remain and the next waiter isn't left asleep.
  if (!IsEmpty()) m_pElementAvailable->Set();
  return e;
}

// Returns with the lock still held unless the queue is empty. The same thread must then call
// GetNext until the cursor is null; stopping early leaves the queue locked.
CKelvQueueElement* CKelvPendQueue::GetHead() {
  m_pCriticalSection->Enter(u"nsKelvUtilities::CKelvPendQueue::GetHead");
  CKelvQueueElement* head = CKelvQueue::GetHead();
  if (!head) m_pCriticalSection->Leave(u"nsKelvUtilities::CKelvPendQueue::GetHead");
  return head;
}

CKelvQueueElement* CKelvPendQueue::GetNext(CKelvQueueElement*& cursor) {
  // A finished walk has already released the lock, so a further call must not reach Leave again.
  if (!cursor) return nullptr;
  CKelvQueueElement* e = CKelvQueue::GetNext(cursor);
  // Releases the lock taken by GetHead as the last element is returned. With two elements, the
  // second GetNext does this, so the caller handles that element without the lock.
  if (!cursor) m_pCriticalSection->Leave(u"nsKelvUtilities::CKelvPendQueue::GetNext");
  return e;
}

// Holds the lock for the whole walk and releases it even if `visit` throws. The next link is read
// after the visit, so `visit` must not delete or dequeue its element.
void CKelvPendQueue::ForEach(const std::function<void(CKelvQueueElement*)>& visit) {
  std::lock_guard lock(*m_pCriticalSection);
  for (CKelvQueueElement* e = CKelvQueue::GetHead(); e; e = e->GetNextElement()) visit(e);
}

}  // namespace nsKelvUtilities

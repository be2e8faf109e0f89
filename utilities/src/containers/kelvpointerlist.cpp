/*
 * Keeps an ordered sequence of raw pointers in one of two containers, m_List or m_Deque, with
 * IsList() choosing between them on each call. Methods hold one critical section while calling
 * others that take it again, as Get does with Size, so that lock has to be re-entrant. Insert and
 * Replace refuse null, which lets the getters return nullptr for "no element". The pointed-to
 * objects are not owned: removing, clearing or destroying the list frees none of them.
 */
#include "kelv/containers/kelvpointerlist.h"

#include <cassert>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace nsKelvUtilities {

namespace {

template <typename C>
typename C::iterator At(C& c, int position) {
  return std::next(c.begin(), position);
}

template <typename C>
void InsertAt(C& c, int position, void* p) {
  // No position is rejected: with three elements, -1 prepends, 1 goes before the second element,
  // and 3 or 50 appends. Negative values are handled first so that the cast to size_t below cannot
  // wrap.
  if (position < 0) {
    c.push_front(p);
  } else if (size_t(position) >= c.size()) {
    c.push_back(p);
  } else {
    c.insert(At(c, position), p);
  }
}

}  // namespace

CKelvPointerList::CKelvPointerList(int storageType)
    : m_pCriticalSection(std::make_unique<CKelvCriticalSection>(u"KelvPointerList")), m_StorageType(storageType) {
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CKelvPointerList::~CKelvPointerList() = default;

void CKelvPointerList::SetType(int storageType) {
  std::lock_guard lock(*m_pCriticalSection);
  // Elements are not moved between m_List and m_Deque here.
  m_StorageType = storageType;
}

std::int32_t CKelvPointerList::Push_back(void* pointer) { return Insert(Size(), pointer); }

std::int32_t CKelvPointerList::Push_front(void* pointer) { return Insert(-1, pointer); }

std::int32_t CKelvPointerList::Insert(int position, void* pointer) {
  if (!pointer) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  if (IsList()) {
    InsertAt(m_List, position, pointer);
  } else {
    InsertAt(m_Deque, position, pointer);
  }
  return 0;
}

std::int32_t CKelvPointerList::Get(int position, void*& out) {
  std::lock_guard lock(*m_pCriticalSection);
  // The size is read under the same lock as the element access, so the range checks still hold
  // when the element is fetched.
  int size = Size();
  if (position > size) {
    out = nullptr;
    return KELV_INVALID_ARGUMENT;
  }
  // With three elements, position 4 sets out to null and is an invalid argument, while 3 and -1
  // are "not found" and leave out as it was.
  if (position < 0 || position == size) return KELV_NOT_FOUND;
  out = IsList() ? *At(m_List, position) : m_Deque[size_t(position)];
  return 0;
}

void* CKelvPointerList::Get(int position) {
  void* p = nullptr;
  return Get(position, p) == 0 ? p : nullptr;
}

void* CKelvPointerList::GetHead() {
  std::lock_guard lock(*m_pCriticalSection);
  // Calling front() on an empty container is undefined, hence the test first.
  if (Empty()) return nullptr;
  return IsList() ? m_List.front() : m_Deque.front();
}

void CKelvPointerList::GetHead(void*& out) { out = GetHead(); }

void* CKelvPointerList::GetTail() {
  std::lock_guard lock(*m_pCriticalSection);
  if (Empty()) return nullptr;
  return IsList() ? m_List.back() : m_Deque.back();
}

void CKelvPointerList::GetTail(void*& out) { out = GetTail(); }

std::int32_t CKelvPointerList::Find(void* pointer) {
  if (!pointer) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  auto find = [&](auto& c) -> std::int32_t {
    auto it = std::find(c.begin(), c.end(), pointer);
    return it == c.end() ? KELV_NOT_FOUND : std::int32_t(std::distance(c.begin(), it));
  };
  return IsList() ? find(m_List) : find(m_Deque);
}

std::int32_t CKelvPointerList::Remove(int& position) {
  std::lock_guard lock(*m_pCriticalSection);
  int size = Size();
  if (position < 0 || position > size) return KELV_INVALID_ARGUMENT;
  if (position == size) return KELV_NOT_FOUND;
  if (IsList()) {
    m_List.erase(At(m_List, position));
  } else {
    m_Deque.erase(At(m_Deque, position));
  }
  // Steps the caller's index back so that a loop with ++position lands on the element that moved
  // into the gap: after removing index 2 it holds 1, and the increment gives 2 again.
  --position;
  return 0;
}

std::int32_t CKelvPointerList::Replace(int position, void* pointer) {
  if (!pointer) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  if (position < 0 || position >= Size()) return KELV_INVALID_ARGUMENT;
  if (IsList()) {
    *At(m_List, position) = pointer;
  } else {
    m_Deque[size_t(position)] = pointer;
  }
  return 0;
}

void CKelvPointerList::Clear() {
  std::lock_guard lock(*m_pCriticalSection);
  if (IsList()) {
    m_List.clear();
  } else {
    m_Deque.clear();
  }
}

bool CKelvPointerList::Empty() { return Size() == 0; }

int CKelvPointerList::Size() {
  std::lock_guard lock(*m_pCriticalSection);
  return int(IsList() ? m_List.size() : m_Deque.size());
}

void CKelvPointerList::Sort() {
  std::lock_guard lock(*m_pCriticalSection);
  // Orders by address, not by the objects behind the pointers. std::less gives a total order even
  // for unrelated pointers, which a plain < does not promise.
  auto less = [](void* a, void* b) { return std::less<void*>()(a, b); };
  if (IsList()) {
    m_List.sort(less);
  } else {
    std::stable_sort(m_Deque.begin(), m_Deque.end(), less);
  }
}

void CKelvPointerList::Copy(CKelvPointerList& other) {
  if (&other == this || other.Empty()) return;
  std::lock_guard lock(*m_pCriticalSection);
  Clear();
  *this += other;
}

void CKelvPointerList::Copy(CKelvPointerList& other, size_t objectSize) {
  // An empty source returns before Clear(), so this list keeps its elements.
  if (&other == this || other.Empty()) return;
  std::lock_guard lock(*m_pCriticalSection);
  Clear();
  for (int i = 0, n = other.Size(); i < n; ++i) {
    void* source = other.Get(i);
    if (!source) continue;
    // Each copy is a raw byte block the caller must later release as an unsigned char array.
    // Copying bytes suits only trivially copyable objects of at least objectSize bytes.
    auto* copy = new unsigned char[objectSize]();
    std::memcpy(copy, source, objectSize);
    Push_back(copy);
  }
}

CKelvPointerList& CKelvPointerList::operator=(CKelvPointerList& other) {
  Copy(other);
  return *this;
}

CKelvPointerList& CKelvPointerList::operator+=(CKelvPointerList& other) {
  if (&other == this) return *this;
  std::lock_guard lock(*m_pCriticalSection);
  for (int i = 0, n = other.Size(); i < n; ++i) {
    // The other list is not locked across the loop, so Get may return null if it shrinks
    // meanwhile; such positions are skipped.
    if (void* p = other.Get(i)) Push_back(p);
  }
  return *this;
}

}  // namespace nsKelvUtilities

/*
 * Keeps raw pointers under integer indexes in one of two containers, ordered or hashed, chosen
 * anew on each access. The map does not own the objects: removing, replacing or clearing entries
 * deletes nothing. Positions count from 0 in the container's iteration order and shift after a
 * removal, unlike indexes. Several methods call Size, Clear or Insert while holding the lock, so
 * it must be re-entrant.
 */
#include "kelv/containers/kelvindexpointermap.h"

#include <cassert>
#include <iterator>
#include <mutex>

namespace nsKelvUtilities {

CKelvIndexPointerMap::CKelvIndexPointerMap(int storageType)
    : m_pCriticalSection(std::make_unique<CKelvCriticalSection>(u"KelvIndexPointerMap")),
      m_StorageType(storageType) {
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CKelvIndexPointerMap::~CKelvIndexPointerMap() = default;

// Moves no entries between the containers, so the type belongs before the first Insert.
void CKelvIndexPointerMap::SetType(int storageType) {
  std::lock_guard lock(*m_pCriticalSection);
  m_StorageType = storageType;
}

std::int32_t CKelvIndexPointerMap::Insert(std::int32_t index, void* pointer) {
  if (!pointer) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  // An index in use keeps its old pointer; the caller still owns the rejected one.
  bool inserted = IsOrdered() ? m_Ordered.emplace(index, pointer).second : m_Hashed.emplace(index, pointer).second;
  return inserted ? 0 : KELV_INDEX_EXISTS;
}

std::int32_t CKelvIndexPointerMap::Find(std::int32_t index, void*& out) {
  std::lock_guard lock(*m_pCriticalSection);
  out = nullptr;
  if (index > Size()) return KELV_INVALID_ARGUMENT;
  auto find = [&](auto& m) -> std::int32_t {
    auto it = m.find(index);
    if (it == m.end()) return KELV_NOT_FOUND;
    out = it->second;
    return 0;
  };
  return IsOrdered() ? find(m_Ordered) : find(m_Hashed);
}

std::int32_t CKelvIndexPointerMap::Get(int position, std::int32_t& index, void*& pointer) {
  std::lock_guard lock(*m_pCriticalSection);
  int size = Size();
  if (position > size) {
    index = kNoIndex;
    pointer = nullptr;
    return KELV_INVALID_ARGUMENT;
  }
  // The position just past the end is an ordinary stop for a walk and leaves both outputs
  // untouched.
  if (position < 0 || position == size) return KELV_NOT_FOUND;
  auto get = [&](auto& m) {
    auto it = std::next(m.begin(), position);
    index = it->first;
    pointer = it->second;
  };
  if (IsOrdered()) {
    get(m_Ordered);
  } else {
    get(m_Hashed);
  }
  return 0;
}

std::int32_t CKelvIndexPointerMap::Remove(int& position) {
  std::lock_guard lock(*m_pCriticalSection);
  int size = Size();
  if (position > size) return KELV_INVALID_ARGUMENT;
  if (position < 0 || position == size) return KELV_NOT_FOUND;
  if (IsOrdered()) {
    m_Ordered.erase(std::next(m_Ordered.begin(), position));
  } else {
    m_Hashed.erase(std::next(m_Hashed.begin(), position));
  }
  // Lets a counting loop go on: after removing position 2, its increment returns to 2, where the
  // next entry now stands.
  --position;
  return 0;
}

std::int32_t CKelvIndexPointerMap::Replace(std::int32_t index, void*& pointer) {
  if (!pointer) return KELV_INVALID_ARGUMENT;  // the map never holds a null pointer
  std::lock_guard lock(*m_pCriticalSection);
  auto replace = [&](auto& m) -> std::int32_t {
    auto it = m.find(index);
    if (it == m.end()) {
      // Overwrites the caller's own variable, so keep another copy of the pointer.
      pointer = nullptr;
      return KELV_NOT_FOUND;
    }
    it->second = pointer;
    return 0;
  };
  return IsOrdered() ? replace(m_Ordered) : replace(m_Hashed);
}

void CKelvIndexPointerMap::Clear() {
  std::lock_guard lock(*m_pCriticalSection);
  if (IsOrdered()) {
    m_Ordered.clear();
  } else {
    m_Hashed.clear();
  }
}

bool CKelvIndexPointerMap::Empty() { return Size() == 0; }

int CKelvIndexPointerMap::Size() {
  std::lock_guard lock(*m_pCriticalSection);
  return int(IsOrdered() ? m_Ordered.size() : m_Hashed.size());
}

// An empty source leaves this map unchanged. Afterwards both maps point to the same objects.
void CKelvIndexPointerMap::Copy(CKelvIndexPointerMap& other) {
  if (&other == this || other.Empty()) return;
  std::lock_guard lock(*m_pCriticalSection);
  Clear();
  for (int i = 0, n = other.Size(); i < n; ++i) {
    std::int32_t index = 0;
    void* pointer = nullptr;
    if (other.Get(i, index, pointer) == 0) Insert(index, pointer);
  }
}

}  // namespace nsKelvUtilities

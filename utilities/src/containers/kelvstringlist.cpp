/*
 * Keeps an ordered sequence of UTF-16 strings in m_List or m_Deque, with IsList() choosing between
 * them on each call. Additions pass through Insert, which copies the caller's text, so the
 * caller's buffer may go away afterwards. Methods hold one critical section while calling others
 * that take it again, so the lock has to be re-entrant. Empty strings are valid elements, so only
 * the getters that return a code can tell one from a missing position.
 */
#include "kelv/containers/kelvstringlist.h"

#include <cassert>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace nsKelvUtilities {

namespace {

template <typename C>
void InsertAt(C& c, int position, const TCHAR* text) {
  // A negative position prepends and one at or past the end appends, so an insert does not fail on
  // its position. The text must not be null, because building a string from a null pointer is
  // undefined; Insert checks that.
  if (position < 0) {
    c.emplace_front(text);
  } else if (size_t(position) >= c.size()) {
    c.emplace_back(text);
  } else {
    c.emplace(std::next(c.begin(), position), text);
  }
}

}  // namespace

CKelvStringList::CKelvStringList(int storageType)
    : m_pCriticalSection(std::make_unique<CKelvCriticalSection>(u"KelvStringList")), m_StorageType(storageType) {
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CKelvStringList::~CKelvStringList() = default;

void CKelvStringList::SetType(int storageType) {
  std::lock_guard lock(*m_pCriticalSection);
  m_StorageType = storageType;
}

void CKelvStringList::Clear() {
  std::lock_guard lock(*m_pCriticalSection);
  if (IsList()) {
    m_List.clear();
  } else {
    m_Deque.clear();
  }
}

bool CKelvStringList::Empty() { return Size() == 0; }

int CKelvStringList::Size() {
  std::lock_guard lock(*m_pCriticalSection);
  return int(IsList() ? m_List.size() : m_Deque.size());
}

std::int32_t CKelvStringList::Push_back(const TCHAR* text) { return Insert(Size(), text); }

std::int32_t CKelvStringList::Push_front(const TCHAR* text) { return Insert(-1, text); }

std::int32_t CKelvStringList::Insert(int position, const TCHAR* text) {
  if (!text) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  if (IsList()) {
    InsertAt(m_List, position, text);
  } else {
    InsertAt(m_Deque, position, text);
  }
  return 0;
}

std::int32_t CKelvStringList::Replace(int position, const TCHAR* text) {
  if (!text) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  // Unlike Get, a position equal to the size is an invalid argument here, not "not found".
  if (position < 0 || position >= Size()) return KELV_INVALID_ARGUMENT;
  if (IsList()) {
    *std::next(m_List.begin(), position) = text;
  } else {
    m_Deque[size_t(position)] = text;
  }
  return 0;
}

std::int32_t CKelvStringList::Remove(int& position) {
  std::lock_guard lock(*m_pCriticalSection);
  int size = Size();
  if (position > size) return KELV_INVALID_ARGUMENT;
  // A negative position is "not found" here, so the -1 left after removing index 0 is harmless
  // until the loop increments it.
  if (position < 0 || position == size) return KELV_NOT_FOUND;
  if (IsList()) {
    m_List.erase(std::next(m_List.begin(), position));
  } else {
    m_Deque.erase(std::next(m_Deque.begin(), position));
  }
  // After removing index 2 the caller's variable holds 1, so a loop's ++position visits the
  // element that slid into place.
  --position;
  return 0;
}

std::int32_t CKelvStringList::Remove(const TCHAR* text) {
  // Null text has its own code here, while Find would report an invalid argument.
  if (!text) return KELV_NULL_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  // The lock spans both Find and Remove, so the index cannot go stale in between. Only the first
  // match is removed, and the decrement affects just this local variable.
  int position = Find(text);
  if (position < 0) return KELV_NOT_FOUND;
  return Remove(position);
}

std::int32_t CKelvStringList::Find(const TCHAR* text) {
  if (!text) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  auto find = [&](auto& c) -> std::int32_t {
    // The view lets each element be compared without building a temporary string. The match is
    // exact, code unit by code unit, so case matters.
    auto it = std::find(c.begin(), c.end(), std::u16string_view(text));
    return it == c.end() ? KELV_NOT_FOUND : std::int32_t(std::distance(c.begin(), it));
  };
  return IsList() ? find(m_List) : find(m_Deque);
}

std::int32_t CKelvStringList::Get(int position, std::u16string& out) {
  std::lock_guard lock(*m_pCriticalSection);
  int size = Size();
  if (position > size) {
    out.clear();
    return KELV_INVALID_ARGUMENT;
  }
  if (position < 0 || position == size) return KELV_NOT_FOUND;
  out = IsList() ? *std::next(m_List.begin(), position) : m_Deque[size_t(position)];
  return 0;
}

std::u16string CKelvStringList::Get(int position) {
  std::u16string out;
  // An empty result may be a stored empty string or a bad position; the two-argument form tells
  // them apart.
  return Get(position, out) == 0 ? out : std::u16string();
}

std::int32_t CKelvStringList::GetData(int position, TCHAR** out) {
  // The caller's pointer must start as null, so a buffer it already holds is not overwritten and
  // lost. On success the caller owns the new array and releases it with delete[].
  if (!out || *out) return KELV_INVALID_ARGUMENT;
  std::lock_guard lock(*m_pCriticalSection);
  if (position > Size()) return KELV_INVALID_ARGUMENT;
  std::u16string text;
  std::int32_t result = Get(position, text);
  if (result != 0) return result;
  *out = new TCHAR[2 * (text.size() + 1)]();
  // The array was zero-filled on allocation, so copying just the characters leaves a terminator
  // after them.
  std::memcpy(*out, text.data(), text.size() * sizeof(TCHAR));
  return 0;
}

TCHAR* CKelvStringList::GetData(int position) {
  TCHAR* out = nullptr;
  return GetData(position, &out) == 0 ? out : nullptr;
}

void CKelvStringList::GetHead(std::u16string& out) { out = GetHead(); }

std::u16string CKelvStringList::GetHead() {
  std::lock_guard lock(*m_pCriticalSection);
  if (Empty()) return {};
  return IsList() ? m_List.front() : m_Deque.front();
}

void CKelvStringList::GetTail(std::u16string& out) { out = GetTail(); }

std::u16string CKelvStringList::GetTail() {
  std::lock_guard lock(*m_pCriticalSection);
  if (Empty()) return {};
  return IsList() ? m_List.back() : m_Deque.back();
}

void CKelvStringList::Sort() {
  std::lock_guard lock(*m_pCriticalSection);
  if (IsList()) {
    // Both branches sort stably by code unit value, so u"Z" comes before u"a".
    m_List.sort();
  } else {
    std::stable_sort(m_Deque.begin(), m_Deque.end());
  }
}

template <typename Source>
void CKelvStringList::CopyFrom(const Source& source, bool keepEmpty) {
  // An empty source leaves the current elements alone. Otherwise they are replaced: {"a", "", "b"}
  // gives two elements without keepEmpty and three with it. A source holding just empty strings
  // therefore clears the list when keepEmpty is false.
  if (source.empty()) return;
  std::lock_guard lock(*m_pCriticalSection);
  Clear();
  for (const auto& s : source)
    if (keepEmpty || !s.empty()) Push_back(s.c_str());
}

void CKelvStringList::Copy(const std::deque<std::u16string>& other, bool keepEmpty) { CopyFrom(other, keepEmpty); }

void CKelvStringList::Copy(const std::vector<std::u16string>& other, bool keepEmpty) { CopyFrom(other, keepEmpty); }

void CKelvStringList::Copy(CKelvStringList& other, bool keepEmpty) {
  if (&other == this) return;
  std::lock_guard lock(*m_pCriticalSection);
  // A snapshot of the other list is taken first, so this list is not cleared until reading the
  // source is finished.
  std::vector<std::u16string> source;
  for (int i = 0, n = other.Size(); i < n; ++i) source.push_back(other.Get(i));
  CopyFrom(source, keepEmpty);
}

CKelvStringList& CKelvStringList::operator=(CKelvStringList& other) { return *this += other; }

CKelvStringList& CKelvStringList::operator+=(CKelvStringList& other) {
  if (&other == this) return *this;
  std::lock_guard lock(*m_pCriticalSection);
  for (int i = 0, n = other.Size(); i < n; ++i) {
    std::u16string s;
    // The result code is tested, not the text, so that empty strings are appended too.
    if (other.Get(i, s) == 0) Push_back(s.c_str());
  }
  return *this;
}

}  // namespace nsKelvUtilities

// CKelvPointerList: a locked ordered list of untyped, non-null pointers addressed
// by position (from 0). It never creates or deletes what the pointers point to,
// except the byte copies of Copy(other, objectSize), which the caller owns.
// Storage type 1 is a linked list, any other value a double-ended queue; both give
// the same results. Each operation is atomic; sequences of operations are not.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <memory>

#include "kelv/kelv_codes.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

class CKelvPointerList {
 public:
  explicit CKelvPointerList(int storageType = 1);
  CKelvPointerList(const CKelvPointerList&) = delete;
  virtual ~CKelvPointerList();

  void SetType(int storageType);
  std::int32_t Push_back(void* pointer);   // -10008 for null
  std::int32_t Push_front(void* pointer);
  // Negative: front; at or beyond the size: back; else before the entry there.
  std::int32_t Insert(int position, void* pointer);
  // Above the size: -10008 and out null; equal to the size or negative: -11002, out untouched.
  virtual std::int32_t Get(int position, void*& out);
  virtual void* Get(int position);
  virtual void* GetHead();
  virtual void GetHead(void*& out);
  virtual void* GetTail();
  virtual void GetTail(void*& out);
  virtual std::int32_t Find(void* pointer);  // position, -11002, or -10008 for null
  // Removes the entry and decreases `position`; -10008 below 0 or above the size, -11002 at the size.
  virtual std::int32_t Remove(int& position);
  virtual std::int32_t Replace(int position, void* pointer);
  virtual void Clear();
  bool Empty();
  int Size();
  // By ascending pointer value, stable, on either storage.
  virtual void Sort();
  // Clears this list and appends the other's entries; an empty other changes nothing.
  virtual void Copy(CKelvPointerList& other);
  // The same with a new zero-filled byte buffer (new unsigned char[objectSize]) per
  // entry, holding the first objectSize bytes of the object; good for plain data only.
  virtual void Copy(CKelvPointerList& other, size_t objectSize);
  CKelvPointerList& operator=(CKelvPointerList& other);
  CKelvPointerList& operator+=(CKelvPointerList& other);

 private:
  bool IsList() const { return m_StorageType == 1; }
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  int m_StorageType;
  std::list<void*> m_List;
  std::deque<void*> m_Deque;
};

}  // namespace nsKelvUtilities

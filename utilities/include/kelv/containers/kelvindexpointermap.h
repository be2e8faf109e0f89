// CKelvIndexPointerMap: a locked map from a signed 32-bit index to an untyped,
// non-null pointer; it never creates or deletes what the pointers point to.
// Storage type 1 is ordered by index, any other value hashed. Entries are reached
// by index (Insert, Find, Replace) or by position in iteration order (Get, Remove);
// with ordered storage and the indexes 0..n-1 the two coincide.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

#include "kelv/kelv_codes.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

class CKelvIndexPointerMap {
 public:
  static constexpr std::int32_t kNoIndex = INT32_MIN;  // 0x80000000

  explicit CKelvIndexPointerMap(int storageType = 1);
  CKelvIndexPointerMap(const CKelvIndexPointerMap&) = delete;
  CKelvIndexPointerMap& operator=(const CKelvIndexPointerMap&) = delete;
  virtual ~CKelvIndexPointerMap();

  void SetType(int storageType);
  // -10008 for null; -11001 when the index is present (the map stays as it was).
  std::int32_t Insert(std::int32_t index, void* pointer);
  // -11002 (out null) when absent. An index greater than Size() is refused with
  // -10008 (out null) before the map is searched, even when it is present.
  std::int32_t Find(std::int32_t index, void*& out);
  // Above the size: -10008, index 0x80000000, pointer null; at the size or negative: -11002, outs untouched.
  std::int32_t Get(int position, std::int32_t& index, void*& pointer);
  // Removes the entry at the position and decreases `position`; -10008 above the size, -11002 at it or below 0.
  std::int32_t Remove(int& position);
  // -11002 and the caller's pointer nulled when the index is absent.
  std::int32_t Replace(std::int32_t index, void*& pointer);
  void Clear();
  bool Empty();
  int Size();
  // Clears this map and inserts the other's entries; an empty other changes nothing.
  void Copy(CKelvIndexPointerMap& other);

 private:
  bool IsOrdered() const { return m_StorageType == 1; }
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  int m_StorageType;
  std::map<std::int32_t, void*> m_Ordered;
  std::unordered_map<std::int32_t, void*> m_Hashed;
};

}  // namespace nsKelvUtilities

// CKelvStringList: a locked list of wide strings (stored as copies), addressed by
// position from 0. Storage type 1 is a linked list, any other value a double-ended
// queue; both storages live in every object and SetType only switches which one
// the operations see. operator= and operator+= append without clearing first.
#pragma once
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kelv/kelv_codes.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

class CKelvStringList {
 public:
  explicit CKelvStringList(int storageType = 1);
  CKelvStringList(const CKelvStringList&) = delete;
  virtual ~CKelvStringList();

  void SetType(int storageType);
  void Clear();
  bool Empty();
  int Size();
  std::int32_t Push_back(const TCHAR* text);   // -10008 for null
  std::int32_t Push_front(const TCHAR* text);
  // Negative: front; at or beyond the size: back; else before the string there.
  std::int32_t Insert(int position, const TCHAR* text);
  // -10008 for null text or a position outside 0..Size()-1 (list unchanged).
  std::int32_t Replace(int position, const TCHAR* text);
  // Removes and decreases `position`; -10008 above the size, -11002 at it or below 0.
  std::int32_t Remove(int& position);
  // -10003 for null, -11002 when absent.
  std::int32_t Remove(const TCHAR* text);
  // Position of the first equal string (case counts); -11002 none; -10008 null.
  std::int32_t Find(const TCHAR* text);
  // Above the size: out cleared, -10008; at the size or negative: -11002, out unchanged.
  std::int32_t Get(int position, std::u16string& out);
  std::u16string Get(int position);
  // A new[] buffer of 2*(length+1) characters holding the text (caller frees with
  // delete[]); -10008 when *out is already set or the position is above the size.
  std::int32_t GetData(int position, TCHAR** out);
  TCHAR* GetData(int position);
  void GetHead(std::u16string& out);
  std::u16string GetHead();
  void GetTail(std::u16string& out);
  std::u16string GetTail();
  // Ascending, code unit by code unit, on either storage.
  void Sort();
  // Clears this list and appends the source's strings (empty ones only with
  // keepEmpty); an empty source changes nothing.
  void Copy(CKelvStringList& other, bool keepEmpty);
  void Copy(const std::deque<std::u16string>& other, bool keepEmpty);
  void Copy(const std::vector<std::u16string>& other, bool keepEmpty);
  CKelvStringList& operator=(CKelvStringList& other);
  CKelvStringList& operator+=(CKelvStringList& other);

 private:
  bool IsList() const { return m_StorageType == 1; }
  template <typename Source>
  void CopyFrom(const Source& source, bool keepEmpty);

  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  int m_StorageType;
  std::list<std::u16string> m_List;
  std::deque<std::u16string> m_Deque;
};

}  // namespace nsKelvUtilities

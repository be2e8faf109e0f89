// CKelvCriticalSection: a named re-entrant lock. The owning thread may enter it
// again; each Enter needs its Leave. The caller-name arguments of Enter and Leave
// name the calling operation for the reader of the code; the lock does not use them.
#pragma once
#include <memory>
#include <string>

#include "kelv/kelv_codes.h"
#include "platform/sync.h"

namespace nsKelvUtilities {

class CKelvCriticalSection {
 public:
  // Names longer than this are cut.
  static constexpr size_t kMaxNameLength = 249;

  CKelvCriticalSection();
  explicit CKelvCriticalSection(const TCHAR* name);
  CKelvCriticalSection(const CKelvCriticalSection&) = delete;
  CKelvCriticalSection& operator=(const CKelvCriticalSection&) = delete;
  virtual ~CKelvCriticalSection();

  void Enter(const TCHAR* caller = nullptr);
  void Leave(const TCHAR* caller = nullptr);
  bool TryEnter();

  const std::u16string& GetName() const { return m_Name; }

  // BasicLockable, so std::lock_guard and std::unique_lock work.
  void lock() { Enter(); }
  void unlock() { Leave(); }

 private:
  void InitVars(const TCHAR* name);

  std::unique_ptr<platform::CriticalSection> m_pCriticalSection;
  std::u16string m_Name;
};

// Holds a CKelvCriticalSection for one operation, entering and leaving it under
// the operation's name.
class CKelvLockHold {
 public:
  CKelvLockHold(CKelvCriticalSection& lock, const TCHAR* name) : lock_(lock), name_(name) { lock_.Enter(name_); }
  ~CKelvLockHold() { lock_.Leave(name_); }
  CKelvLockHold(const CKelvLockHold&) = delete;
  CKelvLockHold& operator=(const CKelvLockHold&) = delete;

 private:
  CKelvCriticalSection& lock_;
  const TCHAR* name_;
};

}  // namespace nsKelvUtilities

// The named lock: a platform critical section held on the heap, as every library
// object owns exactly one. Failures go to the debugger channel only.
#include "kelv/sync/kelvcriticalsection.h"

#include "platform/debug_output.h"

namespace nsKelvUtilities {

CKelvCriticalSection::CKelvCriticalSection() { InitVars(u"---"); }

CKelvCriticalSection::CKelvCriticalSection(const TCHAR* name) { InitVars(name ? name : u"---"); }

void CKelvCriticalSection::InitVars(const TCHAR* name) {
  try {
    m_pCriticalSection = std::make_unique<platform::CriticalSection>();
    m_Name = std::u16string(name).substr(0, kMaxNameLength);
  } catch (...) {
    platform::debug_output("Exception: CKelvCriticalSection::InitVars()\n");
  }
}

CKelvCriticalSection::~CKelvCriticalSection() = default;

void CKelvCriticalSection::Enter(const TCHAR*) {
  if (m_pCriticalSection) {
    m_pCriticalSection->enter();
  } else {
    platform::debug_output("Exception: CKelvCriticalSection::Enter()\n");
  }
}

void CKelvCriticalSection::Leave(const TCHAR*) {
  if (m_pCriticalSection) {
    m_pCriticalSection->leave();
  } else {
    platform::debug_output("Exception: CKelvCriticalSection::Leave()\n");
  }
}

bool CKelvCriticalSection::TryEnter() { return m_pCriticalSection && m_pCriticalSection->try_enter(); }

}  // namespace nsKelvUtilities

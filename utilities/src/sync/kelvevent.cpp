/*
 * Wraps a platform event and turns its wait results into the library's own return codes. The
 * constructors all end in InitVars, which creates the trace object first because a failed event
 * creation is reported through it. That failure is not passed on to the caller: m_pEvent stays
 * null, and Set, Reset and Wait test for it on entry.
 */
#include "kelv/sync/kelvevent.h"

#include <cassert>

#include "platform/errors.h"

namespace nsKelvUtilities {

namespace {
constexpr const TCHAR* kSet = u"nsKelvUtilities::CKelvEvent::Set";
constexpr const TCHAR* kReset = u"nsKelvUtilities::CKelvEvent::Reset";
constexpr const TCHAR* kWait = u"nsKelvUtilities::CKelvEvent::Wait";
}  // namespace

CKelvEvent::CKelvEvent(void*, bool manualReset, bool initialState, const TCHAR* name, int traceLevel) {
  InitVars(manualReset, initialState, name, traceLevel);
}

// Without a name, Set and Reset write no trace line, since both test m_Name first.
CKelvEvent::CKelvEvent(bool manualReset, bool initialState, int traceLevel) {
  InitVars(manualReset, initialState, nullptr, traceLevel);
}

// Passes false for manualReset, so the event is an auto-reset one.
CKelvEvent::CKelvEvent(bool initialState, int traceLevel) { InitVars(false, initialState, nullptr, traceLevel); }

CKelvEvent::~CKelvEvent() = default;

void CKelvEvent::InitVars(bool manualReset, bool initialState, const TCHAR* name, int traceLevel) {
  m_pTrace = std::make_unique<CKelvTrace>(traceLevel);
  assert(m_pTrace != nullptr && "m_pTrace != NULL");
  try {
    m_pEvent = std::make_unique<platform::Event>(manualReset, initialState);
  } catch (...) {
    m_pTrace->Print(KELV_LEVEL_ERROR, u"nsKelvUtilities::CKelvEvent::InitVars", u"CreateEvent() failed, Error >%ld<",
                    std::int32_t(ERROR_NOT_ENOUGH_MEMORY));
  }
  if (name) m_Name = std::u16string(name).substr(0, kMaxNameLength);
}

bool CKelvEvent::Set() {
  assert(m_pEvent != nullptr && "m_pEvent != NULL");
  // With asserts compiled out, this test is what reports an event that could not be created.
  if (!m_pEvent) return false;
  m_pEvent->set();
  if (!m_Name.empty()) m_pTrace->Print(KELV_LEVEL_TRACE, kSet, u"Set Event, Name >%s<", m_Name.c_str());
  return true;
}

bool CKelvEvent::Reset() {
  assert(m_pEvent != nullptr && "m_pEvent != NULL");
  if (!m_pEvent) return false;
  m_pEvent->reset();
  if (!m_Name.empty()) m_pTrace->Print(KELV_LEVEL_TRACE, kReset, u"Reset Event, Name >%s<", m_Name.c_str());
  return true;
}

std::int32_t CKelvEvent::Wait(DWORD milliseconds) {
  assert(m_pEvent != nullptr && "m_pEvent != NULL");
  if (!m_pEvent) return KELV_NULL_ARGUMENT;
  DWORD result = m_pEvent->wait(milliseconds);
  if (result == WAIT_OBJECT_0) return 0;
  // Running out of time is an ordinary outcome with its own code, so nothing is logged.
  if (result == WAIT_TIMEOUT) return KELV_WAIT_TIMEOUT;
  if (result == WAIT_FAILED) {
    // Read before Print, as a later call may overwrite the thread's last error.
    std::int32_t error = std::int32_t(platform::last_error());
    if (m_Name.empty()) {
      m_pTrace->Print(KELV_LEVEL_ERROR, kWait, u"WaitForSingleObject() failed, Error >%ld<", error);
    } else {
      m_pTrace->Print(KELV_LEVEL_ERROR, kWait, u"WaitForSingleObject() failed, Error >%ld<, Name >%s<", error,
                      m_Name.c_str());
    }
    return KELV_WAIT_FAILED;
  }
  // Reached for a result that is neither signalled, timeout nor WAIT_FAILED. No error number is
  // printed, because only WAIT_FAILED comes with one.
  if (m_Name.empty()) {
    m_pTrace->Print(KELV_LEVEL_ERROR, kWait, u"WaitForSingleObject() failed");
  } else {
    m_pTrace->Print(KELV_LEVEL_ERROR, kWait, u"Wait() WaitForSingleObject failed, Name >%s<", m_Name.c_str());
  }
  return KELV_FAILED;
}

}  // namespace nsKelvUtilities

// CKelvEvent: an event (manual or automatic reset) with a name and signed wait
// results. Names are kept for the reports only: an event is local to the process.
// Reports go through the event's own trace (level given at construction).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/kelv_codes.h"
#include "kelv/log/kelvtrace.h"
#include "platform/sync.h"

namespace nsKelvUtilities {

class CKelvEvent {
 public:
  static constexpr size_t kMaxNameLength = 259;

  // `securityAttributes` is accepted for the callers' sake and not used.
  CKelvEvent(void* securityAttributes, bool manualReset, bool initialState, const TCHAR* name, int traceLevel);
  CKelvEvent(bool manualReset, bool initialState, int traceLevel);
  CKelvEvent(bool initialState, int traceLevel);  // auto-reset
  CKelvEvent(const CKelvEvent&) = delete;
  CKelvEvent& operator=(const CKelvEvent&) = delete;
  virtual ~CKelvEvent();

  bool Set();
  bool Reset();
  // 0 signalled, -18002 time-out, -18003 failed, -10002 ended otherwise, -10003 no event.
  std::int32_t Wait(DWORD milliseconds);
  const TCHAR* GetName() const { return m_Name.c_str(); }

  // The wrapped object, for waits on several objects; null without event.
  platform::Event* Handle() { return m_pEvent.get(); }

 private:
  void InitVars(bool manualReset, bool initialState, const TCHAR* name, int traceLevel);

  std::unique_ptr<platform::Event> m_pEvent;
  std::u16string m_Name;
  std::unique_ptr<CKelvTrace> m_pTrace;
};

}  // namespace nsKelvUtilities

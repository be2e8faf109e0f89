// The thread base on platform threads. A thread is never ended by force: it is
// asked to stop and joined once it has finished, so it releases what it holds.
#include "kelv/sync/thread.h"

#include <cassert>

#include "kelv/kelv_format.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nsKelvUtilities {

namespace {
constexpr const TCHAR* kStart = u"nsKelvUtilities::CThread::Start";
constexpr const TCHAR* kExecute = u"nsKelvUtilities::CThread::Execute";
constexpr const TCHAR* kStopAndTerminate = u"nsKelvUtilities::CThread::StopAndTerminate";
}  // namespace

CThread::CThread() { InitVars(nullptr); }

CThread::CThread(const TCHAR* name) { InitVars(name); }

void CThread::InitVars(const TCHAR* name) {
  m_pLogger = CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<CUtilities>();
  if (name) m_Name = std::u16string(name).substr(0, kMaxNameLength);
  // Must follow the line that sets m_Name, which goes into the lock's name; without a name the
  // lock is called "Thread-[]".
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(KelvFormat(u"Thread-[%s]", m_Name.c_str()).c_str());
  // Manual reset and not yet set: once Execute sets it, it stays set, so a wait that begins after
  // Run has returned still ends at once.
  m_pFinishedEvent = std::make_unique<platform::Event>(true, false);
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  assert(m_pUtilities != nullptr && "m_pUtilities != NULL");
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CThread::~CThread() {
  if (m_pThread) {
    // The request has to come before the join, which otherwise waits for a Run that was never told
    // to end.
    RequestStop();
    m_pThread.reset();  // joins once Run has seen the stop request
  }
}

const TCHAR* CThread::GetStatusName(int status) {
  switch (status) {
    case Created: return u"Created";
    case Running: return u"Running";
    case Suspended: return u"Suspended";
    case Finished: return u"Finished";
    case Invalid: return u"Invalid";
    default: return u"not defined !";
  }
}

// Runs on the new thread as the body of the lambda in Start. Nothing thrown by Run leaves it; an
// exception becomes the exit code KELV_EXCEPTION.
DWORD CThread::Execute() {
  DWORD code;
  try {
    code = Run();
  } catch (...) {
    // The finished event is set all the same, so that a Stop with an infinite time ends.
    m_pLogger->Print(KELV_LEVEL_ERROR, kExecute, u"Exception");
    code = DWORD(KELV_EXCEPTION);
  }
  // Stored before the event is set, so whoever that event wakes finds the final exit code.
  m_ExitCode = code;
  if (m_pFinishedEvent) m_pFinishedEvent->set();
  return code;
}

// Returns a pointer that m_pThread still owns: the caller must not delete it, and it dies with the
// next successful restart or WaitForExit. Null means failure.
platform::Thread* CThread::Start(const TCHAR* name) {
  m_pCriticalSection->Enter(kStart);
  platform::Thread* handle = nullptr;
  const TCHAR* shownName = name ? name : u"*** no name ***";
  if (m_pThread && m_pThread->running()) {
    platform::set_last_error(ERROR_BUSY);  // this object runs its thread already
  } else if (m_pFinishedEvent) {
    // Everything left from an earlier run is cleared before the new thread exists; an old stop
    // request would otherwise reach the new Run at once.
    m_pThread.reset();
    m_pFinishedEvent->reset();
    m_StopRequested = false;
    m_StopEvent.reset();
    m_ExitCode = STILL_ACTIVE;
    // A name from the constructor or an earlier Start wins. With neither, the placeholder text
    // itself becomes the name.
    if (m_Name.empty()) m_Name = std::u16string(shownName).substr(0, kMaxNameLength);
    auto thread = std::make_unique<platform::Thread>();
    if (thread->start(platform::utf16_to_utf8(m_Name), [this](platform::Thread&) { return Execute(); })) {
      // Stored only once the start has succeeded, so a failed start leaves m_pThread null.
      m_pThread = std::move(thread);
      handle = m_pThread.get();
    }
  } else {
    platform::set_last_error(ERROR_INVALID_HANDLE);  // closed by an earlier WaitForExit
  }
  if (handle) {
    m_ThreadId = std::uint32_t(m_pThread->id());
    m_pLogger->Print(KELV_LEVEL_DEBUG, kStart, u"Thread >%s< with ID >0x%.08X< started", m_Name.c_str(), m_ThreadId);
    if (m_Status != Running) m_Status = Running;
  } else {
    DWORD code = 0;
    m_pUtilities->GetLastErrorCode(kStart, code);
    m_pLogger->Print(KELV_LEVEL_DEBUG, kStart, u"Could not create Thread >%s<, Error: >%ld<", shownName, code);
    // A Start refused because the thread is still running must not spoil its Running status; other
    // failures mark the object Invalid.
    if (!(m_pThread && m_pThread->running())) m_Status = Invalid;
  }
  m_pCriticalSection->Leave(kStart);
  return handle;
}

// Sets both a flag and an event, so Run can either poll for the stop or wait on it.
void CThread::RequestStop() {
  m_StopRequested = true;
  m_StopEvent.set();
}

std::int32_t CThread::Stop(DWORD milliseconds) {
  RequestStop();
  return WaitForExit(milliseconds);
}

std::int32_t CThread::WaitForExit(DWORD milliseconds) {
  // Without a started thread the finished event would never be set: nothing to wait for.
  if (!m_pFinishedEvent || !m_pThread) return KELV_NULL_ARGUMENT;
  DWORD result = m_pFinishedEvent->wait(milliseconds);
  // A timeout comes back as the raw wait result, not as KELV_WAIT_TIMEOUT as in CKelvEvent::Wait.
  // The thread and the event are kept, so the wait can be repeated.
  if (result != WAIT_OBJECT_0) return std::int32_t(result);
  m_pFinishedEvent->reset();
  m_Status = Finished;
  // Also drops the finished event, after which Start fails with ERROR_INVALID_HANDLE: an object
  // waited for to the end cannot be started again.
  InternalCloseHandle();
  return 0;
}

void CThread::InternalCloseHandle() {
  m_pCriticalSection->Enter(u"nsKelvUtilities::CThread::InternalCloseHandle");
  if (m_pThread) {
    m_pThread->join(INFINITE);  // Run has returned: the thread is leaving its procedure
    m_pThread.reset();
  }
  m_pFinishedEvent.reset();
  m_pCriticalSection->Leave(u"nsKelvUtilities::CThread::InternalCloseHandle");
}

void CThread::StopAndTerminate() {
  RequestStop();
  if (m_pThread && m_pThread->running()) {
    m_pLogger->Print(KELV_LEVEL_DEBUG, kStopAndTerminate, u"Thread >%s< is asked to stop, it is not ended by force",
                     m_Name.c_str());
    return;
  }
  // A thread object that still exists keeps the exit code stored by Execute; -1 is set only when
  // there is none.
  if (!m_pThread) m_ExitCode = DWORD(-1);
}

int CThread::GetStatus() {
  // Execute does not touch m_Status, so the end of a thread is noticed here, when someone asks.
  if (m_Status == Running && m_pThread && !m_pThread->running()) m_Status = Finished;
  return m_Status;
}

// Answers 1 for success and 0 when the platform refuses, the reverse of the zero-is-success codes
// of Stop and WaitForExit.
std::int32_t CThread::SetPriority(int priority) {
  if (!m_pThread) return KELV_NULL_ARGUMENT;
  m_Priority = priority;
  if (!m_pThread->set_priority(priority)) return 0;
  return 1;
}

std::int32_t CThread::GetPriority() {
  if (!m_pThread) return KELV_NULL_ARGUMENT;
  return m_Priority;
}

// Suspends nothing: a running thread gets -1 with ERROR_NOT_SUPPORTED, and the positive codes name
// the state that rules the call out.
std::int32_t CThread::Suspend() {
  int status = GetStatus();
  if (status == Created) return 1;
  if (status == Finished) return 4;
  if (!m_pThread) return KELV_NULL_ARGUMENT;
  platform::set_last_error(ERROR_NOT_SUPPORTED);
  return -1;
}

std::int32_t CThread::Resume() {
  int status = GetStatus();
  if (status == Created) return 2;
  if (status == Running) return 3;
  if (status == Finished) return 5;
  if (!m_pThread) return KELV_NULL_ARGUMENT;
  platform::set_last_error(ERROR_NOT_SUPPORTED);
  return -1;
}

std::int32_t CThread::ResumeAndWait(DWORD milliseconds) {
  if (!m_pThread) return KELV_NULL_ARGUMENT;
  std::int32_t result = Resume();
  // Waits for the refusals too: a running thread makes Resume answer 3, and the wait still takes
  // place before 3 is returned.
  if (result != -1) m_pThread->wait(milliseconds);
  return result;
}

}  // namespace nsKelvUtilities

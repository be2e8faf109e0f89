// CThread: the base of the program's worker threads. A derived class supplies Run,
// which polls IsStopRequested (or waits on GetStopEvent) and returns the exit code.
//
// Status: 0 Created, 1 Running, 2 Suspended, 3 Finished, 4 Invalid. Start, the stop
// request and the waits are made by the owner's thread; Run runs on the new thread.
// No thread is ever killed: Stop and WaitForExit join a thread that has finished;
// StopAndTerminate and the destructor ask a running thread to stop, and the
// destructor joins it, so the owner ends a thread before it deletes the object.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "platform/thread.h"

namespace nsKelvUtilities {

class CThread {
 public:
  enum Status { Created = 0, Running = 1, Suspended = 2, Finished = 3, Invalid = 4 };
  static constexpr size_t kMaxNameLength = 99;
  // Windows thread priorities the program uses.
  static constexpr int kPriorityHighest = 2;
  static constexpr int kPriorityNormal = 0;
  static constexpr int kPriorityBelowNormal = -1;

  CThread();
  explicit CThread(const TCHAR* name);
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  virtual ~CThread();

  // The thread body; its result becomes the exit code.
  virtual DWORD Run() = 0;

  // Starts the thread; the handle (the platform thread), or null with status Invalid.
  platform::Thread* Start(const TCHAR* name = nullptr);
  void RequestStop();
  bool IsStopRequested() const { return m_StopRequested; }
  // Manual-reset event set by RequestStop, for waits inside Run.
  platform::Event& GetStopEvent() { return m_StopEvent; }
  // RequestStop, then WaitForExit.
  std::int32_t Stop(DWORD milliseconds);
  // 0 when the thread finished within the time (it is then joined), else the wait's
  // result (258); -10003 when no thread was started or its handles are closed.
  std::int32_t WaitForExit(DWORD milliseconds);
  // Requests the stop. A thread that never ran gets the exit code -1 at once; a
  // running one is asked to stop and ends at its next stop test.
  void StopAndTerminate();

  int GetStatus();
  static const TCHAR* GetStatusName(int status);
  DWORD GetExitCode() const { return m_ExitCode; }
  const TCHAR* GetName() const { return m_Name.c_str(); }

  // The system's call result (1 success, 0 failure); -10003 without thread.
  std::int32_t SetPriority(int priority);
  std::int32_t GetPriority();
  // Threads cannot be suspended from outside here: on a started thread these answer
  // -1 with the last error 50 (not supported). Before the start and after the end
  // they answer as the status table says (Suspend 1/4, Resume 2/3/5).
  std::int32_t Suspend();
  std::int32_t Resume();
  std::int32_t ResumeAndWait(DWORD milliseconds);

 protected:
  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CUtilities> m_pUtilities;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;

 private:
  void InitVars(const TCHAR* name);
  DWORD Execute();
  void InternalCloseHandle();

  std::u16string m_Name;
  std::atomic<bool> m_StopRequested{false};
  platform::Event m_StopEvent{true, false};
  std::unique_ptr<platform::Thread> m_pThread;
  std::uint32_t m_ThreadId = 0;
  std::atomic<int> m_Status{Created};
  std::atomic<DWORD> m_ExitCode{STILL_ACTIVE};
  std::unique_ptr<platform::Event> m_pFinishedEvent;
  int m_Priority = kPriorityNormal;
};

}  // namespace nsKelvUtilities

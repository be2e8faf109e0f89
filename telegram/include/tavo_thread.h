// The base of every worker thread of the servers. Start runs the object's Run on a
// new named thread; RequestTermination sets the termination flag, wakes the thread
// (TerminateRequestPoster, and the termination event its own waits include) and
// Stop/WaitForEnd wait for it. No thread is ever killed: Kill asks the thread to end
// and joins it, so a thread's blocking calls must wake on the stop request.
//
// With crash capture on (the communication server), a C++ exception that escapes Run
// is caught: a line goes to the crash log "pelktavoerrexcept.log" in the log folder,
// the stop event is set, CloseIo is called and the thread ends with exit code 999,
// while the process goes on. A fatal signal inside Run (access violation, division by
// zero, illegal instruction, bus error) cannot be survived: its handler writes the
// crash line with async-signal-safe calls only, and then the process ends.
//
// Start, RequestTermination, Stop, Kill and the destructor are called by the owner's
// thread; Run runs on the new thread. The owner ends the thread before it deletes
// the object (a derived object is gone before this base's destructor runs).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/wintypes.h"
#include "tavo_sync.h"

struct TavoCrashContext;

// What the crash line tells of an exception.
struct TavoExceptionInfo {
  DWORD code = 0;                      // the Windows exception code
  std::uintptr_t address = 0;          // where it happened
  int accessFlag = 0;                  // access violations: 0 read, otherwise write
  std::uintptr_t accessedAddress = 0;  // access violations: the inaccessible address
};

// Exception codes the crash line names.
inline constexpr DWORD TAVO_EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD TAVO_EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
// The code under which a C++ exception is raised.
inline constexpr DWORD TAVO_EXCEPTION_CPP = 0xE06D7363;

inline constexpr int TAVO_THREAD_NOT_STARTED = 0;
inline constexpr int TAVO_THREAD_RUNNING = 1;
inline constexpr int TAVO_THREAD_ENDED = 3;
inline constexpr int TAVO_THREAD_START_FAILED = 4;
// The exit code of a thread whose Run crashed.
inline constexpr DWORD TAVO_THREAD_CRASH_EXIT_CODE = 999;

class CThread {
 public:
  // crashCapture: catch a crash of Run and write the crash log (the communication
  // server); off, an escaping exception still ends the thread in order, unlogged.
  explicit CThread(bool crashCapture = true);
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Wakes the thread so that it sees the termination flag; the base does nothing.
  virtual void TerminateRequestPoster() {}
  // Closes what the thread blocks on; called after a crash. The base does nothing.
  virtual void CloseIo() {}
  virtual ~CThread();
  // The thread's work; its result is the thread's exit code.
  virtual DWORD Run() = 0;

  // Starts the thread; answers its handle, null on failure (state 4).
  platform::Thread* Start(const char* name);
  // Sets the termination flag, then calls TerminateRequestPoster.
  void RequestTermination();
  // RequestTermination, then WaitForEnd.
  int Stop(DWORD ms);
  // -1 when the state is 3 (ended); else the stop event's wait: 0 ended, 1 time-out, -1 failure.
  int WaitForEnd(DWORD ms);
  // 1 while the thread runs, else 3.
  int QueryState();
  // Ends the thread: asks it to stop and joins it (never a forced termination).
  void Kill();
  bool SetPriority(int priority);
  // Writes the crash line for `info` with the prepared text; answers `result`.
  int WriteExceptionLog(const TavoExceptionInfo& info, const char* text, int result);

  bool IsTerminationRequested() const { return terminate_; }
  // Set by RequestTermination: a thread's own waits include it so that they wake.
  platform::Event& TerminationEvent() { return thread_.stop_event(); }
  // Set once Run has returned or crashed.
  CTavoEvent& StopEvent() { return stopEvent_; }
  const std::string& GetName() const { return name_; }
  int GetState() const { return state_; }
  DWORD GetThreadId() const { return threadId_; }
  // STILL_ACTIVE (259) until Run has returned or crashed; then its result (999 after
  // a crash). Final once the stop event is set.
  DWORD GetExitCode() const { return exitCode_; }

  // The crash line's text for an exception, without the time stamp.
  static std::string DescribeException(const TavoExceptionInfo& info);
  // The crash log's path ("pelktavoerrexcept.log" in the log folder).
  static std::string CrashLogPath();

 private:
  DWORD ThreadEntry();

  const bool crashCapture_;
  CTavoEvent stopEvent_{false, true};
  platform::Thread thread_;
  DWORD threadId_ = 0;
  std::atomic<int> state_{TAVO_THREAD_NOT_STARTED};
  std::atomic<DWORD> exitCode_{STILL_ACTIVE};
  std::atomic<bool> terminate_{false};
  std::string name_;
  platform::Event startGate_{true, false};  // opened once the name is complete
  std::unique_ptr<TavoCrashContext> crash_;  // what the signal handler needs, made at start
};

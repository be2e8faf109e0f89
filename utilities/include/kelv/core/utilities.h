// CUtilities: the library's toolbox object. It keeps no state beyond its logger,
// its lock "Utilities" and a trace; every operation works on what it is given.
// Each operation takes the lock under "nsKelvUtilities::CUtilities::<operation>"
// and catches every exception ("Exception" at level 50, result -10004); argument
// tests that answer at once come before the lock and write no line.
//
// Most library classes own one; the shared instance (GetInstance) is created on
// the main thread before other threads use it, and destroyed after they ended.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/log/kelvtrace.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "platform/wintypes.h"

namespace nsKelvUtilities {

class CUtilities {
 public:
  CUtilities();
  CUtilities(const CUtilities&) = delete;
  CUtilities& operator=(const CUtilities&) = delete;
  virtual ~CUtilities();

  static CUtilities* GetInstance();
  // 0, or -10004 after an exception (the instance then stays as it was).
  static std::int32_t DestroySingleton();

  // --- System error texts -------------------------------------------------------
  // Each reads the calling thread's last error first, stores it in `code`, then
  // looks up its text and logs as FormatMessageW does. A null name gives -10008
  // and reads nothing.
  std::int32_t GetLastError(const std::string& name, bool log, std::string& text, std::int32_t& code);
  std::int32_t GetLastError(const char* name, bool log, std::string& text, std::int32_t& code);
  std::int32_t GetLastError(const std::u16string& name, bool log, std::u16string& text, DWORD& code);
  std::int32_t GetLastError(const std::u16string& name, DWORD& code);
  std::int32_t GetLastErrorCode(const TCHAR* name, DWORD& code);
  std::int32_t GetLastErrorText(const TCHAR* name, bool log, std::u16string& text, DWORD& code);
  // The system's text of `number` without its line end; with `log`, one level-30
  // line "Calling function >name<: >text<, Errorcode: >number<" (">text<, Errorcode:
  // >number<" for an empty name). A number without text leaves `text` and logs nothing.
  std::int32_t FormatMessageW(DWORD number, const std::string& name, bool log, std::string& text);
  std::int32_t FormatMessageW(DWORD number, const std::u16string& name, bool log, std::u16string& text);

  // --- Process start ------------------------------------------------------------
  // Starts `commandLine` (program and arguments, Windows quoting) without a shell
  // and waits up to `timeout` ms. The program must be named by an absolute path
  // or a bare name found on the absolute entries of PATH; the current folder is
  // never searched. Results: 0 ended, 258 time-out (the process keeps running),
  // -1 wait failed (also after a failed start), -10008 empty command line, -10004.
  // `exitCode` starts at -10002; a failed start stores the error number; with
  // `wantExitCode` it receives the exit code (259 while running), and with
  // `wantLastError` too an exit code 0 is replaced by the thread's last error.
  std::int32_t ExecuteProcess(const std::u16string& commandLine, bool wantExitCode, bool wantLastError,
                              DWORD timeout, DWORD& exitCode);

 protected:
  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CKelvTrace> m_pTrace;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;

 private:
  void InitVars();
  static CUtilities* m_Instance;
};

}  // namespace nsKelvUtilities

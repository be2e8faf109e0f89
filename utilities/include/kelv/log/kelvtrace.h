// CKelvTrace: time-stamped lines straight to the debugger channel, without the
// logger and without a file. A line with the function column:
//   "2024.03.05 14:07:09:042 " + function (50 columns, longer names cut) + message + CR LF
// Lines are cut at the buffer size less one (999 characters); the debugger channel
// then adds a line feed to a cut line. Each trace serialises its own lines.
#pragma once
#include <cstdarg>

#include "kelv/kelv_codes.h"
#include "platform/sync.h"

namespace nsKelvUtilities {

class CKelvTrace {
 public:
  CKelvTrace();
  explicit CKelvTrace(int traceLevel);
  CKelvTrace(const CKelvTrace&) = delete;
  CKelvTrace& operator=(const CKelvTrace&) = delete;
  virtual ~CKelvTrace();

  // Dropped, without taking the lock, when `level` is below the trace level.
  void Print(int level, const TCHAR* function, const TCHAR* format, ...);
  // Written whatever the level.
  void Print(const TCHAR* function, const TCHAR* format, ...);
  // Without the function column.
  void Print(const TCHAR* format, ...);

  void SetVaListBufferSize(int characters);
  void Write2OutputDebugString(const TCHAR* text);
  int GetTraceLevel() const { return m_TraceLevel; }

 private:
  void InitVars(int traceLevel);
  // A Print's line; whatever escapes the line's writing is reported.
  void PrintGuarded(const TCHAR* function, bool withColumn, const TCHAR* format, va_list args);
  void PrintInternal(const TCHAR* function, bool withColumn, const TCHAR* format, va_list args);

  platform::CriticalSection m_CriticalSection;
  int m_FunctionNameWidth = 50;
  int m_VaListBufferSize = 1000;
  int m_TraceLevel = KELV_LEVEL_DEBUG;
};

}  // namespace nsKelvUtilities

// The trace formats the caller's message first and cuts the finished line, so a
// cut never splits a conversion of the caller's format.
#include "kelv/log/kelvtrace.h"

#include <mutex>
#include <string>

#include "kelv/kelv_format.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace nsKelvUtilities {

// Writes trace lines made of the time, an optional function column and the message straight to the
// platform's debug output. The Print overloads pass through PrintGuarded to PrintInternal, which
// builds and cuts the line under m_CriticalSection and sends it with Write2OutputDebugString. Only
// the overload that takes a level compares it with m_TraceLevel; the other two print regardless.
CKelvTrace::CKelvTrace() : CKelvTrace(KELV_LEVEL_DEBUG) {}

CKelvTrace::CKelvTrace(int traceLevel) { InitVars(traceLevel); }

void CKelvTrace::InitVars(int traceLevel) {
  try {
    m_FunctionNameWidth = 50;
    m_TraceLevel = traceLevel;
    SetVaListBufferSize(1000);
  } catch (...) {
    platform::debug_output("Exception: CKelvTrace::InitVars()\n");
  }
}

CKelvTrace::~CKelvTrace() {
  try {
    // A line another thread is still writing ends before the trace goes.
    std::lock_guard lock(m_CriticalSection);
  } catch (...) {
    platform::debug_output("Exception: CKelvTrace::~CKelvTrace()\n");
  }
}

void CKelvTrace::SetVaListBufferSize(int characters) {
  try {
    std::lock_guard lock(m_CriticalSection);
    // Zero or less is ignored, because PrintInternal subtracts 1 and converts to size_t, where a
    // negative result would turn into a huge limit.
    if (characters > 0) m_VaListBufferSize = characters;
  } catch (...) {
    platform::debug_output("Exception: CKelvTrace::SetVaListBufferSize()\n");
  }
}

void CKelvTrace::Write2OutputDebugString(const TCHAR* text) {
  if (!text || !*text) return;
  std::string out = platform::utf16_to_utf8(text);
  // Gives a line that lost its "\r\n" to the cut a newline again, unless the message itself
  // contains one.
  if (out.find('\n') == std::string::npos) out += '\n';
  platform::debug_output(out);
}

void CKelvTrace::Print(int level, const TCHAR* function, const TCHAR* format, ...) {
  if (level < m_TraceLevel) return;
  va_list ap;
  va_start(ap, format);
  PrintGuarded(function, true, format, ap);
  va_end(ap);
}

void CKelvTrace::Print(const TCHAR* function, const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  PrintGuarded(function, true, format, ap);
  va_end(ap);
}

void CKelvTrace::Print(const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  PrintGuarded(nullptr, false, format, ap);
  va_end(ap);
}

// Stops exceptions here so that the callers always reach their va_end.
void CKelvTrace::PrintGuarded(const TCHAR* function, bool withColumn, const TCHAR* format, va_list args) {
  try {
    PrintInternal(function, withColumn, format, args);
  } catch (...) {
    platform::debug_output("Exception: CKelvTrace::Print()\n");
  }
}

void CKelvTrace::PrintInternal(const TCHAR* function, bool withColumn, const TCHAR* format, va_list args) {
  if (!format) return;
  try {
    platform::SystemTime t = platform::local_time();
    // Held until the line is out, which keeps lines of different threads whole and lets the
    // destructor wait for them.
    std::lock_guard lock(m_CriticalSection);
    std::u16string line = KelvFormat(u"%04ld.%02ld.%02ld %02ld:%02ld:%02ld:%03ld ", t.year, t.month, t.day, t.hour,
                                     t.minute, t.second, t.millisecond);
    if (withColumn) {
      std::u16string name = function ? std::u16string(function) : std::u16string();
      // With the width of 50 set in InitVars, the message starts after 24 characters of time and
      // 50 of name.
      if (name.size() > size_t(m_FunctionNameWidth)) name.resize(size_t(m_FunctionNameWidth));
      line += KelvPadRight(name, size_t(m_FunctionNameWidth));
    }
    line += KelvVFormat(format, args);
    line += u"\r\n";
    // The default size of 1000 leaves at most 999 characters, time and column included.
    if (line.size() > size_t(m_VaListBufferSize - 1)) line.resize(size_t(m_VaListBufferSize - 1));
    Write2OutputDebugString(line.c_str());
  } catch (...) {
    platform::debug_output("Exception: CKelvTrace::PrintInternal()\n");
  }
}

}  // namespace nsKelvUtilities

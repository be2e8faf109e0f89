// The process-wide logger. The caller's message is formatted first and the line
// is then put together from the time, the columns and that message as plain text,
// so a "%" in a function name can never be read as a conversion.
#include "kelv/log/debuglogger.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "kelv/kelv_format.h"
#include "kelv/log/logging.h"
#include "platform/debug_output.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nsKelvUtilities {

// Formats log messages and sends each finished line to the console, the debugger output and a file
// as the type bits select, and to registered listeners. The Print overloads all meet in VPrint,
// which filters by level, builds the line and hands debugger and file output to the CLogging
// object made in InitVars. Settings, listener list and output share m_CriticalSection, which
// CLogging also gets by pointer. Methods enter it while already holding it, so it has to be
// re-entrant. The single instance is created by the first GetInstance and lives until
// DestroySingleton.
std::mutex CDebugLogger::s_InstanceMutex;
CDebugLogger* CDebugLogger::m_Instance = nullptr;

namespace {

// Null becomes an empty string, which is why SetDebugId records separately whether a text was
// given.
std::u16string NewText(const TCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Ignores case and writes `level` only on a match, so a caller can pass in the current setting and
// keep it when the name is null or unknown.
bool LevelFromName(const TCHAR* name, int& level) {
  if (!name) return false;
  static const struct {
    const char16_t* name;
    int level;
  } kNames[] = {{u"Trace", KELV_LEVEL_TRACE}, {u"Debug", KELV_LEVEL_DEBUG}, {u"Info", KELV_LEVEL_INFO},
                {u"Error", KELV_LEVEL_ERROR}};
  for (const auto& n : kNames) {
    if (platform::equals_nocase(std::u16string_view(name), n.name)) {
      level = n.level;
      return true;
    }
  }
  return false;
}

}  // namespace

// The mutex makes test and creation one step, so two threads calling at the same time get the same
// object. Whoever stores the pointer, as CKelvQueue does, must not use it after DestroySingleton.
CDebugLogger* CDebugLogger::GetInstance() {
  std::lock_guard lock(s_InstanceMutex);
  if (!m_Instance) m_Instance = new CDebugLogger();
  assert(m_Instance != nullptr && "m_Instance != NULL");
  return m_Instance;
}

// Deleting null does nothing, so a call without an instance also returns 0. A later GetInstance
// builds a new logger with fresh settings.
std::int32_t CDebugLogger::DestroySingleton() {
  std::lock_guard lock(s_InstanceMutex);
  try {
    delete m_Instance;
    m_Instance = nullptr;
    return 0;
  } catch (...) {
    return KELV_EXCEPTION;
  }
}

CDebugLogger::CDebugLogger() { InitVars(); }

void CDebugLogger::InitVars() {
  try {
    m_pLogging = std::make_unique<CLogging>(this, &m_CriticalSection);
  } catch (...) {
    // m_pLogging is still null when its creation throws, so Report takes its fallback branch here.
    Report("Exception: CDebugLogger::InitVars()");
  }
  assert(m_pLogging != nullptr && "m_pLogging != NULL");
}

// Usable at any point of construction: without m_pLogging the text goes straight to the platform,
// with the newline that CLogging would otherwise add.
void CDebugLogger::Report(const char* text) {
  if (m_pLogging) {
    m_pLogging->Write2OutputDebugString(text);
  } else {
    platform::debug_output(std::string(text) + "\n");
  }
}

CDebugLogger::~CDebugLogger() = default;

const TCHAR* CDebugLogger::LevelName(int level) {
  switch (level) {
    case KELV_LEVEL_TRACE: return u"Trace";
    case KELV_LEVEL_DEBUG: return u"Debug";
    case KELV_LEVEL_ERROR: return u"Error";
    default: return u"Info";
  }
}

// The lock is held across all the setters, so no line is printed with half of the new settings.
// Without the file bit the id, path, names and encoding keep their old values.
void CDebugLogger::Init(int type, int maxFileSize, const TCHAR* debugId, const TCHAR* filePath,
                        const TCHAR* fileName, int encoding) {
  try {
    std::lock_guard lock(m_CriticalSection);
    SetType(type);
    SetMaxFileSize(maxFileSize);
    if (m_Type & kTypeFile) {
      SetDebugId(debugId);
      SetFilePath(filePath);
      SetFileName(fileName);
      // Must follow the two setters above, because it joins what they stored: "C:\Logs" has become
      // "C:\Logs\" by now and gives "C:\Logs\app.log" with "app.log".
      SetFilePathName(m_FilePath.c_str(), m_FileName.c_str());
      SetFileNameWithoutExtension(m_FileName.c_str());
      SetEncoding(encoding);
    }
  } catch (...) {
    m_pLogging->Write2OutputDebugString("Exception: CDebugLogger::Init()");
  }
}

// Values outside 0 to 7, such as -1 or 8, fall back to the debugger. 0 is accepted and switches
// off console, debugger and file, while listeners still get their lines.
void CDebugLogger::SetType(int type) { m_Type = (type < 0 || type > 7) ? kTypeDebugger : type; }

// The floor keeps a tiny or negative limit from making CLogging::Write2File move the file away
// after nearly every line.
void CDebugLogger::SetMaxFileSize(int maxFileSize) {
  m_MaxFileSize = maxFileSize < kMinFileSize ? kMinFileSize : maxFileSize;
}

void CDebugLogger::SetEncoding(int encoding) { m_Encoding = encoding == -1 ? 0 : encoding; }

void CDebugLogger::SetLogLevelValue(int level) {
  std::lock_guard lock(m_CriticalSection);
  m_LogLevel = level;
}

void CDebugLogger::SetLogLevel4ListenerValue(int level) {
  std::lock_guard lock(m_CriticalSection);
  m_LogLevel4Listener = level;
}

void CDebugLogger::SetLogLevel(const TCHAR* name) {
  try {
    std::lock_guard lock(m_CriticalSection);
    int level = m_LogLevel;
    if (LevelFromName(name, level)) m_LogLevel = level;
  } catch (...) {
    Report("Exception: CDebugLogger::SetLogLevel()");
  }
}

void CDebugLogger::SetLogLevel4Listener(const TCHAR* name) {
  try {
    std::lock_guard lock(m_CriticalSection);
    LevelFromName(name, m_LogLevel4Listener);
  } catch (...) {
    Report("Exception: CDebugLogger::SetLogLevel4Listener()");
  }
}

void CDebugLogger::SetDebugId(const TCHAR* debugId) {
  try {
    std::lock_guard lock(m_CriticalSection);
    m_DebugId = NewText(debugId);
    // Keeps a null id apart from an empty one: after null, GetDebugId leaves the caller's pointer
    // as it was.
    m_HasDebugId = debugId != nullptr;
  } catch (...) {
    Report("Exception: CDebugLogger::SetDebugId()");
  }
}

void CDebugLogger::SetFilePath(const TCHAR* filePath) {
  try {
    std::lock_guard lock(m_CriticalSection);
    m_FilePath = filePath ? std::u16string(filePath) : std::u16string(u"C:\\");
    // empty() is tested first because back() on an empty string is undefined; an empty path ends
    // up as a lone backslash.
    if (m_FilePath.empty() || m_FilePath.back() != u'\\') m_FilePath += u'\\';
    m_HasFilePath = true;
    platform::create_directory(m_FilePath);  // one level; an existing folder or a failure is ignored
  } catch (...) {
    m_pLogging->Write2OutputDebugString("Exception: CDebugLogger::SetFilePath()");
  }
}

void CDebugLogger::SetFileName(const TCHAR* fileName) {
  try {
    std::lock_guard lock(m_CriticalSection);
    m_FileName = fileName ? std::u16string(fileName) : std::u16string(u"DebugTools.log");
    m_HasFileName = true;
  } catch (...) {
    Report("Exception: CDebugLogger::SetFileName()");
  }
}

void CDebugLogger::SetFileNameWithoutExtension(const TCHAR* fileName) {
  try {
    std::lock_guard lock(m_CriticalSection);
    std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"DebugTools");
    // Cuts at the first dot, so "app.v2.log" gives "app". Without a dot, find returns npos and
    // substr keeps the whole name. CLogging builds the backup name from this.
    m_FileNameWithoutExtension = name.substr(0, name.find(u'.'));
    m_HasFileNameWithoutExtension = true;
  } catch (...) {
    Report("Exception: CDebugLogger::SetFileNameWithoutExtension()");
  }
}

// Joins the two texts without adding a separator, so filePath must already end in one. Null in
// either argument keeps the present name.
void CDebugLogger::SetFilePathName(const TCHAR* filePath, const TCHAR* fileName) {
  if (!filePath || !fileName) return;
  try {
    std::lock_guard lock(m_CriticalSection);
    m_FilePathName = std::u16string(filePath) + fileName;
    m_HasFilePathName = true;
  } catch (...) {
    Report("Exception: CDebugLogger::SetFilePathName()");
  }
}

// 150 or less leaves the old size in place. The smallest accepted value, 151, makes VPrint cut
// lines at 150 characters.
void CDebugLogger::SetVaListBufferSize(int characters) {
  if (characters <= 150) return;
  try {
    std::lock_guard lock(m_CriticalSection);
    m_VaListBufferSize = characters;
  } catch (...) {
    Report("Exception: CDebugLogger::SetVaListBufferSize()");
  }
}

// Allocates only when the caller's pointer is null and the text has been set; otherwise nothing
// changes. The caller owns the array and frees it with delete[].
void CDebugLogger::GetText(const std::u16string& value, bool isSet, TCHAR** out, const char* where) {
  try {
    std::lock_guard lock(m_CriticalSection);
    if (!out || *out || !isSet) return;
    *out = new TCHAR[value.size() + 1]();
    // Copies the characters alone; the extra element, zeroed at allocation, is the terminator.
    std::memcpy(*out, value.data(), value.size() * sizeof(TCHAR));
  } catch (...) {
    m_pLogging->Write2OutputDebugString(where);
  }
}

void CDebugLogger::GetDebugId(TCHAR** out) {
  GetText(m_DebugId, m_HasDebugId, out, "Exception: CDebugLogger::GetDebugId()");
}
void CDebugLogger::GetFileName(TCHAR** out) {
  GetText(m_FileName, m_HasFileName, out, "Exception: CDebugLogger::GetFileName()");
}
void CDebugLogger::GetFileNameWithoutExtension(TCHAR** out) {
  GetText(m_FileNameWithoutExtension, m_HasFileNameWithoutExtension, out,
          "Exception: CDebugLogger::GetFileNameWithoutExtension()");
}
void CDebugLogger::GetFilePath(TCHAR** out) {
  GetText(m_FilePath, m_HasFilePath, out, "Exception: CDebugLogger::GetFilePath()");
}
void CDebugLogger::GetFilePathName(TCHAR** out) {
  GetText(m_FilePathName, m_HasFilePathName, out, "Exception: CDebugLogger::GetFilePathName()");
}

// The returned copy is complete before the lock is released, so a later setter on another thread
// can't change it under the caller.
std::u16string CDebugLogger::GetFilePathNameText() {
  std::lock_guard lock(m_CriticalSection);
  return m_FilePathName;
}
std::u16string CDebugLogger::GetFilePathText() {
  std::lock_guard lock(m_CriticalSection);
  return m_FilePath;
}
std::u16string CDebugLogger::GetFileNameWithoutExtensionText() {
  std::lock_guard lock(m_CriticalSection);
  return m_FileNameWithoutExtension;
}

// Stores the bare pointer without taking ownership, so a listener has to be removed before it is
// destroyed. One added twice receives each line twice.
void CDebugLogger::AddMessageListener(CMessageListener* listener) {
  std::lock_guard lock(m_CriticalSection);
  m_Listeners.push_back(listener);
}

// Drops every entry equal to the pointer. It waits for a line that another thread is delivering,
// since SendMessage holds the same lock during its calls.
void CDebugLogger::RemoveMessageListener(CMessageListener* listener) {
  std::lock_guard lock(m_CriticalSection);
  std::erase(m_Listeners, listener);
}

// Null entries can be in the list, so a non-empty list alone is not enough for a yes.
bool CDebugLogger::GetMessageListener() {
  try {
    std::lock_guard lock(m_CriticalSection);
    for (auto* l : m_Listeners)
      if (l) return true;
  } catch (...) {
    Report("Exception: CDebugLogger::GetMessageListener()");
  }
  return false;
}

// Listeners run with the lock held. They get lines one at a time and in order, but a slow one
// holds up logging on other threads.
void CDebugLogger::SendMessage(const TCHAR* line) {
  if (!line) return;
  try {
    std::lock_guard lock(m_CriticalSection);
    // A copy, so a listener that logs (and so reaches this again) or removes itself is safe.
    std::vector<CMessageListener*> listeners = m_Listeners;
    for (auto* l : listeners)
      if (l) l->ReceiveMessage(line);
  } catch (...) {
    m_pLogging->Write2OutputDebugString("Exception: CDebugLogger::SendMessage()");
  }
}

// The result is a new array that the caller frees with delete[]. It is null when the text is null
// or the copy fails, because the pointer is cleared first.
void CDebugLogger::DoublePercentChar(const TCHAR* text, TCHAR** copy) {
  if (!copy) return;
  *copy = nullptr;
  if (!text) return;
  try {
    size_t n = std::char_traits<TCHAR>::length(text);
    // Room for the worst case, a text of nothing but "%", plus the terminator: 3 characters need
    // 7. "50%" becomes "50%%" and uses 4 of them.
    TCHAR* out = new TCHAR[2 * n + 1]();
    size_t k = 0;
    for (size_t i = 0; i < n; ++i) {
      out[k++] = text[i];
      if (text[i] == u'%') out[k++] = u'%';
    }
    *copy = out;
  } catch (const std::exception& e) {
    Report((std::string("Exception: CDebugLogger::DoublePercentChar(), >") + e.what() + "<").c_str());
  } catch (...) {
    Report("Exception: CDebugLogger::DoublePercentChar()");
  }
}

// On success the caller owns the array and frees it with delete[]; on an error code *copy is
// untouched. The bytes are read in the current C locale, and those it can't convert give
// KELV_INVALID_ARGUMENT.
std::int32_t CDebugLogger::Char2Tchar(const char* text, TCHAR** copy) {
  if (!text) return KELV_NULL_ARGUMENT;
  if (!copy) return KELV_INVALID_ARGUMENT;
  const std::optional<std::u16string> wide = KelvMultiByteToWide(text);
  if (!wide) return KELV_INVALID_ARGUMENT;
  *copy = new TCHAR[wide->size() + 1]();
  std::char_traits<TCHAR>::copy(*copy, wide->data(), wide->size());
  return 0;
}

void CDebugLogger::Print(int level, const TCHAR* function, const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrint(level, function, m_Encoding, true, format, ap);
  va_end(ap);
}

void CDebugLogger::Print(int level, const TCHAR* function, int encoding, const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrint(level, function, encoding, true, format, ap);
  va_end(ap);
}

// Has no level or function to show, so the columns are left out; the line still meets the level
// test in VPrint.
void CDebugLogger::Print(int encoding, const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrint(KELV_LEVEL_ALWAYS, u"", encoding, false, format, ap);
  va_end(ap);
}

void CDebugLogger::Print(const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrint(KELV_LEVEL_ALWAYS, u"", m_Encoding, false, format, ap);
  va_end(ap);
}

void CDebugLogger::VPrint(int level, const TCHAR* function, int encoding, bool withColumns, const TCHAR* format,
                          va_list args) {
  if (!format) return;
  try {
    // Taken before waiting for the lock, so the time is that of the call. Lines of two threads can
    // therefore appear slightly out of time order.
    platform::SystemTime t = platform::local_time();
    std::lock_guard lock(m_CriticalSection);
    m_CurrentLevel = level;
    // Leaves before anything is formatted, so a suppressed message costs little. A level equal to
    // m_LogLevel is printed.
    if (m_CurrentLevel < m_LogLevel) return;

    const TCHAR* levelName = LevelName(m_CurrentLevel);
    std::u16string time = KelvFormat(u"%04ld.%02ld.%02ld %02ld:%02ld:%02ld:%03ld ", t.year, t.month, t.day,
                                     t.hour, t.minute, t.second, t.millisecond);
    // Formatted once and used for both lines below, because a va_list can't be walked a second
    // time.
    std::u16string message = KelvVFormat(format, args);
    size_t cut = size_t(m_VaListBufferSize - 1);

    std::u16string line = time;
    if (withColumns) {
      std::u16string name = function ? std::u16string(function) : std::u16string();
      // Long names are cut and short ones padded, so messages start in the same column.
      if (name.size() > size_t(m_FunctionNameWidth)) name.resize(size_t(m_FunctionNameWidth));
      line += KelvPadRight(levelName, size_t(m_LevelNameWidth));
      line += KelvPadRight(name, size_t(m_FunctionNameWidth));
    }
    line += message;
    line += u"\r\n";
    if (line.size() > cut) line.resize(cut);

    std::u16string listenerLine;
    // This level comes on top of m_LogLevel: a line suppressed above never gets here, even if the
    // listener level would let it through.
    bool toListeners = m_CurrentLevel >= m_LogLevel4Listener && GetMessageListener();
    if (toListeners) {
      // Listeners get the level column but no function name, also for calls printed without
      // columns.
      listenerLine = time + KelvPadRight(levelName, size_t(m_LevelNameWidth)) + message + u"\r\n";
      if (listenerLine.size() > cut) listenerLine.resize(cut);
    }

    // An exception from one output skips the outputs after it and the listeners, for this line
    // only.
    try {
      if (m_Type & kTypeConsole) {
        std::string utf8 = platform::utf16_to_utf8(line);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
      }
      if (m_Type & kTypeDebugger) m_pLogging->Write2OutputDebugString(line.c_str());
      if (m_Type & kTypeFile) m_pLogging->Write2File(encoding, line.c_str());
    } catch (...) {
      m_pLogging->Write2OutputDebugString("Exception: CDebugLogger::InternalPrint()");
      return;
    }
    // Comes last, so whatever a listener logs itself follows this line in the outputs. Such a
    // listener re-enters VPrint on the same thread and has to end that recursion itself.
    if (toListeners) SendMessage(listenerLine.c_str());
  } catch (...) {
    if (m_pLogging) m_pLogging->Write2OutputDebugString("Exception: CDebugLogger::Print()");
  }
}

}  // namespace nsKelvUtilities

// CDebugLogger: the one logger of the process. A line carries the local time with
// milliseconds, a level name (8 columns) and the qualified name of the writing
// operation (60 columns, longer names cut), then the message and CR LF:
//
//   2024.03.05 14:07:09:042 Info    nsKelvUtilities::CThread::Start          ...message\r\n
//
// The output mask sends it to the debugger channel (1), the log file (2, through
// CLogging) and the console (4). Lines below the output threshold are dropped
// before they are formatted, for every output and every listener. Lines are cut
// at the message-buffer size less one (32767 characters); a cut line has no line end.
//
// Any thread may log. One recursive lock is held for a whole line (formatting,
// outputs, listeners), so lines never mix; a listener may log again on the same
// thread. GetInstance creates the instance on first use; DestroySingleton is called
// once no other thread logs any more.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelv/kelv_codes.h"
#include "platform/sync.h"

class CLogging;

namespace nsKelvUtilities {

// Receives each listener line (time, level column, message, CR LF: no function column).
class CMessageListener {
 public:
  virtual ~CMessageListener() = default;
  virtual void ReceiveMessage(const TCHAR* line) = 0;
};

class CDebugLogger {
 public:
  static constexpr int kTypeDebugger = 1;
  static constexpr int kTypeFile = 2;
  static constexpr int kTypeConsole = 4;
  static constexpr int kMinFileSize = 100000;

  static CDebugLogger* GetInstance();
  // Deletes the instance; 0, or -10004 after an exception.
  static std::int32_t DestroySingleton();

  CDebugLogger(const CDebugLogger&) = delete;
  CDebugLogger& operator=(const CDebugLogger&) = delete;
  ~CDebugLogger();

  // Sets mask and size limit; id, folder, file name, path name, name without
  // extension and encoding only when the resulting mask has the file bit.
  void Init(int type, int maxFileSize, const TCHAR* debugId, const TCHAR* filePath, const TCHAR* fileName,
            int encoding);

  void SetType(int type);                 // outside 0..7 -> 1
  void SetMaxFileSize(int maxFileSize);   // below 100000 -> 100000
  void SetEncoding(int encoding);         // -1 -> 0
  void SetLogLevelValue(int level);
  void SetLogLevel4ListenerValue(int level);
  void SetLogLevel(const TCHAR* name);           // "Trace", "Debug", "Info", "Error", any case
  void SetLogLevel4Listener(const TCHAR* name);
  void SetDebugId(const TCHAR* debugId);
  // Folders are kept in Windows form, ending in "\"; the folder is created (one level).
  void SetFilePath(const TCHAR* filePath);
  void SetFileName(const TCHAR* fileName);
  void SetFileNameWithoutExtension(const TCHAR* fileName);
  void SetFilePathName(const TCHAR* filePath, const TCHAR* fileName);
  void SetVaListBufferSize(int characters);  // 150 or less: no change

  int GetType() const { return m_Type; }
  int GetMaxFileSize() const { return m_MaxFileSize; }
  int GetLogLevel() const { return m_LogLevel; }
  int GetEncoding() const { return m_Encoding; }
  // When *out is null and the value is set, *out receives a new[] copy the caller frees.
  void GetDebugId(TCHAR** out);
  void GetFileName(TCHAR** out);
  void GetFileNameWithoutExtension(TCHAR** out);
  void GetFilePath(TCHAR** out);
  void GetFilePathName(TCHAR** out);
  std::u16string GetFilePathNameText();
  std::u16string GetFilePathText();
  std::u16string GetFileNameWithoutExtensionText();

  // Listeners are not owned. A listener must be removed (or outlive the logger)
  // before it is destroyed.
  void AddMessageListener(CMessageListener* listener);
  void RemoveMessageListener(CMessageListener* listener);
  bool GetMessageListener();

  void Print(int level, const TCHAR* function, const TCHAR* format, ...);
  void Print(int level, const TCHAR* function, int encoding, const TCHAR* format, ...);
  void Print(int encoding, const TCHAR* format, ...);
  void Print(const TCHAR* format, ...);
  void VPrint(int level, const TCHAR* function, int encoding, bool withColumns, const TCHAR* format,
              va_list args);

  // A new[] copy of `text` with every "%" doubled; null for a null text.
  void DoublePercentChar(const TCHAR* text, TCHAR** copy);
  // A new[] wide copy of narrow text by the run-time library's multibyte conversion
  // (KelvMultiByteToWide); -10003 for a null text, -10008 for a text a multibyte
  // locale refuses.
  std::int32_t Char2Tchar(const char* text, TCHAR** copy);
  void SendMessage(const TCHAR* line);

  // The level name of a level: 10 "Trace", 20 "Debug", 30 "Info", 50 "Error", else "Info".
  static const TCHAR* LevelName(int level);

 private:
  CDebugLogger();
  void InitVars();
  // An exception's text on the debugger channel (also before the log writer exists).
  void Report(const char* text);
  void GetText(const std::u16string& value, bool isSet, TCHAR** out, const char* where);

  static std::mutex s_InstanceMutex;
  static CDebugLogger* m_Instance;

  platform::CriticalSection m_CriticalSection;
  std::unique_ptr<CLogging> m_pLogging;

  // The quick setters and getters touch these without the lock.
  std::atomic<int> m_Type{kTypeDebugger};
  std::atomic<int> m_MaxFileSize{10000000};
  int m_FunctionNameWidth = 60;
  int m_LevelNameWidth = 8;
  std::atomic<int> m_LogLevel{0};
  int m_LogLevel4Listener = 0;
  int m_CurrentLevel = 0;
  int m_VaListBufferSize = 0x8000;
  std::atomic<int> m_Encoding{KELV_NO_ENCODING};

  std::u16string m_DebugId, m_FilePath, m_FileName, m_FilePathName, m_FileNameWithoutExtension;
  bool m_HasDebugId = false, m_HasFilePath = false, m_HasFileName = false, m_HasFilePathName = false,
       m_HasFileNameWithoutExtension = false;

  std::vector<CMessageListener*> m_Listeners;
};

}  // namespace nsKelvUtilities

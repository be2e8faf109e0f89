// The process-wide error log of the servers and of the telegram library: one text
// file per program in the log folder, one line per entry with time, process id,
// source file, line, level, message, link number and the thread's last error. The
// file is rotated into a single ".bak" generation when it passes its size limit.
// Entries that ask for a message box go to the platform notifier, which never
// blocks the calling thread.
//
// The C functions below work on the one log object of the process (TavoLogCreate
// to TavoLogDestroy); without it they do nothing and answer false, -1 or 0.
// Besides the log, this header holds the helpers that find the log folder and the
// common application-data folder, the module version text, and the firewall rule
// helper of the servers.
#pragma once
#include <atomic>
#include <memory>
#include "platform/source_position.h"
#include <string>
#include <string_view>

#include "platform/wintypes.h"
#include "tavo_sync.h"

class TavoLogFile;

// Log levels: entries below the threshold are not written.
inline constexpr int TAVO_LOG_TRACE = 0;
inline constexpr int TAVO_LOG_DEBUG = 1;
inline constexpr int TAVO_LOG_NORMAL = 2;
inline constexpr int TAVO_LOG_ERROR = 3;
inline constexpr int TAVO_LOG_FATAL = 4;
inline constexpr int TAVO_LOG_MAX = 5;

// "TRACE", "DEBUG", "NORMAL", "ERROR", "FATAL", "MAX", or "???" for any other number.
const char* TavoLogLevelName(int level);

class CTavoErrorLog {
 public:
  static constexpr DWORD kDefaultSizeLimit = 2000000;
  static constexpr size_t kMaxLine = 3999;  // characters of one entry line, CR LF included

  CTavoErrorLog();
  CTavoErrorLog(const CTavoErrorLog&) = delete;
  CTavoErrorLog& operator=(const CTavoErrorLog&) = delete;
  virtual ~CTavoErrorLog();

  // Closes an open file, takes the settings and, when enabled, opens
  // "<folder><baseName>.log". folder "LOG" (any case) is the log folder of the driver
  // components; null is the program's own folder; any other text is cut after its
  // last backslash. False when no file could be opened (or logging is disabled).
  bool Open(const char* baseName, int level, bool enabled, bool messageBoxes, const char* folder);
  // Closes the file; nothing happens without an open file.
  bool Close();

  // One entry (see the header for the line format). `linkNr` -1 means none.
  void Log(const char* message, const char* sourceFile, int line, bool box, int linkNr, int level);
  // Writes the text as it is, rotating first when the file has passed the size limit.
  // False without an open file.
  bool Write(std::string_view text);
  // A hexadecimal dump of `count` bytes as entries, 16 bytes an entry.
  void logDump(const void* bytes, DWORD count, const char* sourceFile, int line, int linkNr, int level);

  int GetLevel() const { return level_; }
  // True when an entry of `level` would be written (the file is open).
  bool IsEnabled(int level) const { return enabled_ && open_ && level >= level_; }
  bool MessageBoxesOn() const { return boxes_; }
  void SetShowError(bool flag) { showError_ = flag; }
  bool GetShowError() const { return showError_; }
  // The version text of the module (null or empty: the program itself).
  void SetVersion(const char* moduleFileName);
  std::string GetVersion() const;

  bool IsOpen() const;
  // "<folder><base name>.log" as last opened; "" before Open.
  std::string GetFileName() const;
  std::string GetFolder() const;
  DWORD GetSizeLimit() const { return sizeLimit_; }
  void SetSizeLimit(DWORD limit) { sizeLimit_ = limit; }

  // The column header line written after opening.
  static const char* HeaderLine();

 private:
  std::string BuildEntry(const char* message, const char* sourceFile, int line, int linkNr, int level,
                         DWORD lastError) const;
  void ShowBox(const char* message, const char* sourceFile, int line, DWORD lastError) const;
  std::string GetFileNameLocked() const;
  bool WriteLocked(std::string_view text);
  void CloseFileLocked();
  bool RotateLocked();

  std::atomic<int> level_{TAVO_LOG_NORMAL};
  std::atomic<bool> enabled_{false};
  std::atomic<bool> boxes_{true};
  std::atomic<bool> showError_{false};
  std::atomic<DWORD> sizeLimit_{kDefaultSizeLimit};

  std::atomic<bool> open_{false};

  mutable CTavoCriticalSection lock_;  // guards everything below
  std::unique_ptr<TavoLogFile> file_;
  std::string baseName_;
  std::string folder_;
  std::string version_;
  DWORD retryRotationAt_ = 0;  // after a failed move aside: the size that tries again
};

// ---- The process's log object --------------------------------------------------

// Creates the log object when there is none. True when it exists afterwards.
bool TavoLogCreate();
// Closes the file and deletes the log object.
void TavoLogDestroy();
CTavoErrorLog* TavoLogGet();
bool TavoLogOpen(const char* baseName, int level, bool enabled, bool messageBoxes, const char* folder);
bool TavoLogClose();
// One entry; true when the log object exists.
bool TavoLog(const char* message, const char* sourceFile, int line, bool box, int linkNr, int level);
bool TavoLogString(const std::string& message, const char* sourceFile, int line, bool box, int linkNr,
                   int level);
// One entry at the caller's own source position, which the compiler supplies: new
// code writes entries through this, never passing file and line by hand.
inline bool TavoLogAt(const std::string& message, int level, bool box = false, int linkNr = -1,
                      platform::SourcePosition where = platform::SourcePosition::current()) {
  return TavoLogString(message, where.file_name(), static_cast<int>(where.line()), box, linkNr, level);
}
// A hexadecimal dump of `count` bytes (CTavoErrorLog::logDump) at the caller's own
// source position; nothing without log object.
inline void TavoLogDumpAt(const void* bytes, DWORD count, int level, int linkNr = -1,
                          platform::SourcePosition where = platform::SourcePosition::current()) {
  if (CTavoErrorLog* log = TavoLogGet()) {
    log->logDump(bytes, count, where.file_name(), static_cast<int>(where.line()), linkNr, level);
  }
}
// An entry without source file: line -1, no box, no link number.
bool TavoLogShort(const char* message, int level);
bool TavoLogWrite(const char* text);
// The threshold; -1 without log object.
int TavoLogGetLevel();
// True when an entry of `level` would be written (the log's file is open).
bool TavoLogIsEnabled(int level);
// An entry at the caller's own source position whose text `build()` makes only
// when the log would write it: for entries on the paths every telegram takes,
// where formatting a text that nobody reads costs more than the work around it.
// No message box.
template <class Build>
inline void TavoLogBuiltAt(int level, Build&& build, int linkNr = -1,
                           platform::SourcePosition where = platform::SourcePosition::current()) {
  if (TavoLogIsEnabled(level)) {
    TavoLogString(build(), where.file_name(), static_cast<int>(where.line()), false, linkNr, level);
  }
}
void TavoLogSetShowError(bool flag);
bool TavoLogGetShowError();
bool TavoLogSetVersion(const char* moduleFileName);

// ---- Folders, versions, firewall -------------------------------------------------

// The log folder of the driver components (Windows path, no trailing backslash
// added): the registered folder, or "<Common AppData>\Orvanta\LumoPrinterDriver\log".
// False only when neither is found.
bool GetLogFolder(char* buffer, DWORD size);
bool GetLogFolder(std::string& folder);
// The common application-data folder with `subPath` appended (cut to the buffer);
// answers the length, 0 on failure.
DWORD GetCommonAppDataFolder(const char* subPath, char* buffer, DWORD size);
std::string GetCommonAppDataFolder(const char* subPath);

// The file version of the module packed as major<<24 | minor<<16 | build<<8 | revision
// (each cut to 8 bits); 0 without a version. Null or empty: the program itself.
DWORD GetModuleVersion(const char* moduleFileName);
// The version text of GetModuleVersion into the buffer; answers the packed version,
// or -1 without a buffer.
LONG GetModuleVersionString(const char* moduleFileName, char* buffer, DWORD size);
// The version text of a packed version, e.g. "2.05.0.0017 x32" or "2.05.3 x32 BETA".
std::string FormatModuleVersion(DWORD packed);

// Adds (add true) or deletes the program's inbound firewall rule; answers the exit
// code of the last command, -1 when none could be started or there is no program.
int SetFirewallException(const char* programPath, const char* ruleName, bool add);

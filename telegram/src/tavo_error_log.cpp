// The error log object: entry lines, rotation, message boxes and hex dumps.
#include "tavo_error_log.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tavo_log_file.h"

namespace {

// The text of a last error in an entry. The platform has no message table for
// Win32 numbers, so the log's own texts are used; that keeps entries stable.
const char* LastErrorText(DWORD code) {
  switch (code) {
    case 5: return "Zugriff verweigert";
    // The umlauts are single Latin-1 bytes. A hex escape runs on while hex digits follow, so the
    // letter after one must not be a to f.
    case 6: return "Ung\xFCltiges Handle";
    case 8: return "Funktion ben\xF6tigt mehr Speicher";
    case 87: return "Falscher Parameter";
    case 123: return "Ung\xFCltiger Name";
    case 995: return "Operation abgebrochen";
    case 996: return "Empfangen noch nicht beendet";
    case 998: return "Ung\xFCltiger Speicherzugriff";
    default: return "siehe evtl. winerror.h";
  }
}

const char* ProductText(const std::string& baseName) {
  if (baseName == "CorvelDrvErr58") return "Lumo-58";
  if (baseName == "CorvelDrvErr") return "Lumo-80/160, Mirexx";
  return "unknown";
}

}  // namespace

const char* TavoLogLevelName(int level) {
  switch (level) {
    case TAVO_LOG_TRACE: return "TRACE";
    case TAVO_LOG_DEBUG: return "DEBUG";
    case TAVO_LOG_NORMAL: return "NORMAL";
    case TAVO_LOG_ERROR: return "ERROR";
    case TAVO_LOG_FATAL: return "FATAL";
    case TAVO_LOG_MAX: return "MAX";
    default: return "???";
  }
}

const char* CTavoErrorLog::HeaderLine() {
  return "DATE      ; TIME        ; THREAD    ; FILE                ; LINE ; TYPE   ; MESSAGE ; LINK ; ERROR\r\n";
}

CTavoErrorLog::CTavoErrorLog() : file_(std::make_unique<TavoLogFile>()) {}

CTavoErrorLog::~CTavoErrorLog() {
  std::lock_guard g(lock_);
  CloseFileLocked();
}

// The settings are taken over even when the file is disabled or fails to open, since message boxes
// depend on level_ and boxes_ but not on the file. SetVersion has to come earlier for the start
// entry to show the version.
bool CTavoErrorLog::Open(const char* baseName, int level, bool enabled, bool messageBoxes,
                         const char* folder) {
  // The start entry shows the caller's last error, not what opening the file left.
  const DWORD lastError = platform::last_error();
  // Declared before the lock guard, so it runs after the unlock, on every return path.
  struct RestoreLastError {
    DWORD code;
    ~RestoreLastError() { platform::set_last_error(code); }
  } restore{lastError};
  std::unique_lock g(lock_);
  CloseFileLocked();
  level_ = level;
  enabled_ = enabled;
  boxes_ = messageBoxes;

  std::string dir;
  if (folder && platform::equals_nocase(folder, "LOG")) {
    std::string logFolder;
    GetLogFolder(logFolder);
    dir = logFolder + "\\";
  } else if (folder) {
    // Only the part up to the last backslash or slash is kept below: "C:\logs\" stays whole,
    // "C:\logs" becomes "C:\".
    dir = folder;
  } else {
    dir = platform::executable_path();
  }
  folder_ = TavoFolderPart(dir);
  baseName_ = baseName ? std::string(baseName).substr(0, 99) : std::string();

  if (!enabled) return false;

  if (!file_->Open(GetFileNameLocked())) {
    // Log may show a modal box, so the lock is given up first. open_ is still false here, so no
    // entry is written.
    g.unlock();
    Log("CreateFile for error log file failed", __FILE__, __LINE__, true, 0, TAVO_LOG_DEBUG);
    return false;
  }
  open_ = true;
  retryRotationAt_ = 0;
  // Blank lines set this run off from older entries. A file already past the size limit is rotated
  // by this first write.
  if (file_->Size() > 0) WriteLocked("\r\n\r\n\r\n");
  WriteLocked(HeaderLine());
  std::string start = platform::format("CorvelServer (%s) Version %s - build %s %s, log level %d - %s",
                                       ProductText(baseName_), version_.c_str(), __DATE__, __TIME__,
                                       level, TavoLogLevelName(level));
  if (messageBoxes) start += " (message boxes enabled)";
  // Goes straight to WriteLocked, because lock_ is held, and so is not filtered by the log level.
  WriteLocked(BuildEntry(start.c_str(), __FILE__, __LINE__, -1, TAVO_LOG_MAX, lastError));
  return true;
}

// Answers true whether or not a file was open. Boxes can still appear afterwards; entries need a
// new Open.
bool CTavoErrorLog::Close() {
  std::lock_guard g(lock_);
  if (!enabled_ || !file_->IsOpen()) return true;
  CloseFileLocked();
  return true;
}

void CTavoErrorLog::CloseFileLocked() {
  file_->Close();
  open_ = false;
}

std::string CTavoErrorLog::GetFileNameLocked() const { return folder_ + baseName_ + ".log"; }

std::string CTavoErrorLog::GetFileName() const {
  std::lock_guard g(lock_);
  return baseName_.empty() && folder_.empty() ? std::string() : GetFileNameLocked();
}

std::string CTavoErrorLog::GetFolder() const {
  std::lock_guard g(lock_);
  return folder_;
}

bool CTavoErrorLog::IsOpen() const { return open_; }

void CTavoErrorLog::SetVersion(const char* moduleFileName) {
  char text[101] = {};
  // Fetched before locking, so the lookup holds up no writer; the zeroed buffer reads as an empty
  // string if nothing is put in.
  GetModuleVersionString(moduleFileName, text, sizeof text);
  std::lock_guard g(lock_);
  version_ = text;
}

std::string CTavoErrorLog::GetVersion() const {
  std::lock_guard g(lock_);
  return version_;
}

std::string CTavoErrorLog::BuildEntry(const char* message, const char* sourceFile, int line, int linkNr,
                                      int level, DWORD lastError) const {
  platform::SystemTime t = platform::local_time();
  std::string file = sourceFile ? TavoFileNamePart(sourceFile) : std::string();
  std::string entry = platform::format(
      "%02d.%02d.%04d; %02d:%02d:%02d.%03d; 0x%08X; %20s; %5d; %7s; ", t.day, t.month, t.year, t.hour,
      t.minute, t.second, t.millisecond, static_cast<unsigned>(platform::current_process_id()),
      file.c_str(), line < 0 ? 0 : line, TavoLogLevelName(level));
  entry += message ? message : "(no message)";
  entry += ";";
  if (linkNr >= 0) entry += platform::format(" Link-Nr.%d", linkNr);
  // These three values get no error part. A last error of 5 adds "; last error: 5 / 0x00000005 -
  // Zugriff verweigert".
  if (lastError != 0 && lastError != 2 && lastError != 997)
    entry += platform::format("; last error: %d / 0x%08X - %s", static_cast<int>(lastError), lastError,
                              LastErrorText(lastError));
  // An entry is one line of at most kMaxLine characters: a longer one is cut
  // before its line break, which is always kept.
  if (entry.size() > kMaxLine - 2) entry.resize(kMaxLine - 2);
  entry += "\r\n";
  return entry;
}

void CTavoErrorLog::ShowBox(const char* message, const char* sourceFile, int line, DWORD lastError) const {
  std::string text = platform::format("%s\nFehler-Nr = %d / 0x%08X\nFile: %s Zeile: %d",
                                      message ? message : "", static_cast<int>(lastError), lastError,
                                      sourceFile ? sourceFile : "", line);
  platform::beep(1000, 500);
  platform::message_box("tavodrv", text, platform::MB_ICONINFORMATION | platform::MB_TASKMODAL);
}

void CTavoErrorLog::Log(const char* message, const char* sourceFile, int line, bool box, int linkNr,
                        int level) {
  // Read first, before anything below can change it. The entry is built before Write takes the
  // lock, so entries of two threads may stand in the file out of time order.
  const DWORD lastError = platform::last_error();
  if (enabled_ && level >= level_ && open_)
    Write(BuildEntry(message, sourceFile, line, linkNr, level, lastError));
  if (boxes_ && box && level >= level_) ShowBox(message, sourceFile, line, lastError);
  // Logging never changes what the caller reads as its last error.
  platform::set_last_error(lastError);
}

bool CTavoErrorLog::Write(std::string_view text) {
  std::lock_guard g(lock_);
  return WriteLocked(text);
}

bool CTavoErrorLog::WriteLocked(std::string_view text) {
  if (!file_->IsOpen()) return false;
  // The size is checked before writing, so the file may pass the limit by one text. After a failed
  // move retryRotationAt_ lies above the limit and puts off the next try.
  if (file_->Size() > std::max<DWORD>(sizeLimit_, retryRotationAt_) && !RotateLocked()) return false;
  file_->Write(text);
  return true;
}

bool CTavoErrorLog::RotateLocked() {
  // One .bak is kept: the move replaces the last one. `moved` also serves as the truncate flag
  // when the .log is reopened.
  const std::string log = GetFileNameLocked();
  const std::string bak = folder_ + baseName_ + ".bak";
  file_->Close();
  const bool moved = TavoLogFile::Move(log, bak);
  // Without a .bak the old entries are still only in the .log: it is reopened for
  // appending, never emptied, and the move is tried again a size limit later.
  if (!file_->Open(log, moved)) {
    // Log and logDump write nothing from here until the next successful Open.
    open_ = false;
    return false;
  }
  if (moved) {
    retryRotationAt_ = 0;
  } else {
    // Added in 64 bits and capped, as a DWORD sum could wrap to a small mark: 0xFFFFFF00 + 0x1000
    // becomes 0xFFFFFFFF, not 0xF00.
    const std::uint64_t next = std::uint64_t{file_->Size()} + sizeLimit_;
    retryRotationAt_ = static_cast<DWORD>(std::min<std::uint64_t>(next, 0xFFFFFFFFu));
    // This call comes back through Write to WriteLocked, so the mark must be set before it or the
    // rotation would start again. It takes lock_ a second time on this thread, which only a
    // recursive lock permits, and asks for no box, which would hold up other writers.
    Log("CTavoErrorLog::Write() - move of current log file failed!", __FILE__, __LINE__, false, 0,
        TAVO_LOG_ERROR);
  }
  return true;
}

void CTavoErrorLog::logDump(const void* bytes, DWORD count, const char* sourceFile, int line, int linkNr,
                            int level) {
  // A null pointer passes only with count 0, which logs just the heading.
  if (!enabled_ || level < level_ || !open_ || (!bytes && count)) return;
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::string heading = platform::format("CTavoErrorLog::logDump() of %u bytes:", count);
  Log(heading.c_str(), sourceFile, line, false, linkNr, level);
  // Each row is an entry of its own, so entries of other threads can fall between rows. 18 bytes
  // give rows 0x0000 and 0x0010, the second with 2 bytes and 14 blank cells that keep the text
  // column in line.
  for (DWORD offset = 0; offset < count; offset += 16) {
    std::string row = platform::format("hexdump 0x%04X:", offset);
    std::string chars;
    for (DWORD i = offset; i < offset + 16; ++i) {
      if (i < count) {
        row += platform::format("%02X ", data[i]);
        chars += (data[i] >= 32 && data[i] <= 126) ? static_cast<char>(data[i]) : '.';
      } else {
        row += "   ";
      }
    }
    row += " - ";
    row += chars;
    Log(row.c_str(), sourceFile, line, false, linkNr, level);
  }
}

// LogThread: one writer thread per log file. Any thread formats a line and queues
// it (the caller never touches the file); the writer appends queued lines to the
// file, closes it after 5 s without a line so other programs can read or move it,
// and moves it to the backup name once it reaches the size limit (LogFileMaxSize).
//
// File format (8-bit text, CR LF): a header line before the first line a writer
// writes after it started or after a rotation (preceded by an end marker and an
// empty line when the file is not empty), then one line per message:
//   "DD.MM.YYYY; HH:MM:SS.mmm; 0xTHREADID; <file, right in 20>; <line, 5>; <level, 7>; message"
// and "--- LogThread terminated... -----------------" when the writer stops.
//
// The FILE column holds a fixed module name given by the caller ("spoolgate",
// "lumodevice", ...), so the logs read the same on every build; the line number is
// taken from the call site.
//
// Threads: printMessage and hexdump from any thread; start and stop from the owner.
// stop() wakes the writer at once, which writes every line still queued and the
// terminated marker before it ends. The log file is opened without following a
// symbolic link.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include "platform/source_position.h"
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/sync.h"
#include "platform/thread.h"

// Log levels: a line is written when its level is at or below the log's level.
enum LogLevel : unsigned {
  LOG_ERROR = 0,
  LOG_WARNING = 1,
  LOG_INFO = 2,
  LOG_DEBUG = 3,
  LOG_PEDANT = 4,
};

// Where a log line comes from: the module name for the FILE column and the call
// site. Made implicitly from the module name at the call, which captures the line.
struct LogSite {
  LogSite(const char* module, platform::SourcePosition where = platform::SourcePosition::current())
      : module(module), line(static_cast<int>(where.line())) {}
  const char* module;
  int line;
};

// One queued line.
struct LogMessage {
  unsigned level = 0;
  int line = 0;
  std::string sourceFile;
  std::string text;
  std::uint32_t threadId = 0;
  std::int64_t timeMs = 0;  // UTC milliseconds since 1970
};

class LogThread {
 public:
  explicit LogThread(std::string filePath);
  LogThread(const LogThread&) = delete;
  LogThread& operator=(const LogThread&) = delete;
  // Stops a writer that still runs (the queued lines are written).
  ~LogThread();

  // Starts the writer once; false when it runs already or could not start.
  bool start();
  // Wakes the writer, lets it write what is queued and the terminated marker, and
  // joins it (a guard of 3 s; a writer that is late is still joined, never killed).
  void stop();

  void setLevel(unsigned level) { level_ = level; }
  unsigned level() const { return level_; }
  const std::string& filePath() const { return path_; }
  // True once the writer loop has ended.
  bool finished() const { return finished_; }

  // Formats and queues one line (printf rules; a message is cut at 350000 bytes).
  void printMessage(LogSite site, unsigned level, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // Logs bytes as rows of 16: "hexdump 0x0000: 00 01 ... 0F  - ................".
  void hexdump(LogSite site, unsigned level, const void* data, std::size_t count);

  // The level's name in the file ("ERROR" ... "PEDANT", "UNKNWN").
  static const char* levelName(unsigned level);
  // The line the writer writes for `message`, CR LF included.
  static std::string formatLine(const LogMessage& message);
  // The backup name: the file name's extension replaced by "bak" (".bak" appended
  // when the file name has none).
  static std::string backupPath(const std::string& path);

  static constexpr const char* kHeader =
      "DATE      ; TIME        ; THREAD    ; FILE                ; LINE ; TYPE   ; MESSAGE";
  static constexpr const char* kEndMarker = "--- Logfile End -----------------";
  static constexpr const char* kTerminatedMarker = "--- LogThread terminated... -----------------";

 private:
  void queue(LogSite site, unsigned level, std::string text);
  bool takeMessage(LogMessage* message);
  void run();
  // Opens the log file for appending; false (said once) when it is refused.
  bool openFile();
  void writeMessage(const LogMessage& message, std::uint64_t maxBytes);

  const std::string path_;
  std::atomic<unsigned> level_{3};
  std::atomic<bool> run_{false};
  std::atomic<bool> finished_{false};
  std::mutex queueLock_;
  std::deque<LogMessage> queue_;
  platform::Semaphore semaphore_{0, 65000};
  platform::Thread thread_;
  bool started_ = false;

  // Writer-thread state.
  platform::File file_;
  platform::RefusedFileNote refused_;
  std::uint64_t fileBytes_ = 0;
  bool needHeader_ = true;
};

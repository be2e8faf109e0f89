/*
 * Takes log messages from calling threads and writes them to a file on one background thread.
 * Callers filter by level, format the text and put it in a locked queue, then release a semaphore;
 * the writer wakes, drains the queue and appends the lines. The file is opened on demand, closed
 * when idle and moved to a backup once it reaches its size limit. Stopping lets the writer empty
 * the queue before it is joined.
 */
#include "log/log_thread.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"

namespace {

constexpr std::size_t kMaxMessage = 350000;
constexpr DWORD kIdleCloseMs = 5000;
constexpr DWORD kStopGuardMs = 3000;

std::string baseName(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string folderOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

LogThread::LogThread(std::string filePath) : path_(std::move(filePath)) {}

LogThread::~LogThread() { stop(); }

bool LogThread::start() {
  if (started_) return false;
  // Set before the thread starts, because run() loops on it and would otherwise leave at once.
  run_ = true;
  finished_ = false;
  if (!thread_.start("LogThread", [this](platform::Thread&) {
        run();
        return DWORD{0};
      })) {
    run_ = false;
    return false;
  }
  started_ = true;
  return true;
}

void LogThread::stop() {
  if (!started_) return;
  // Cleared before the release: a writer woken first could still see run_ as true and go back to
  // an idle wait of up to 5000 ms.
  run_ = false;
  semaphore_.release();  // wake the writer now, not at the end of its idle wait
  if (!thread_.join(kStopGuardMs)) {
    platform::debug_output("LogThread::stop() writer is late, waiting for it...\n");
    // The thread works on this object's members, so stop() may not return, nor the destructor
    // finish, while it still runs.
    thread_.join(INFINITE);
  }
  platform::debug_output("LogThread::stop() finished...\n");
  started_ = false;
}

const char* LogThread::levelName(unsigned level) {
  switch (level) {
    case LOG_ERROR: return "ERROR";
    case LOG_WARNING: return "WARNING";
    case LOG_INFO: return "INFO";
    case LOG_DEBUG: return "DEBUG";
    case LOG_PEDANT: return "PEDANT";
    default: return "UNKNWN";
  }
}

std::string LogThread::formatLine(const LogMessage& m) {
  platform::SystemTime t = platform::local_from_ms(m.timeMs);
  // snprintf cuts the head to 159 characters if a source name is very long; the message text is
  // appended separately and stays whole.
  char head[160];
  std::snprintf(head, sizeof head, "%02d.%02d.%04d; %02d:%02d:%02d.%03d; 0x%08x; %20s; %5d; %7s; ", t.day, t.month,
                t.year, t.hour, t.minute, t.second, t.millisecond, m.threadId, baseName(m.sourceFile).c_str(), m.line,
                levelName(m.level));
  std::string line = head;
  line += m.text;
  line += "\r\n";
  return line;
}

std::string LogThread::backupPath(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  std::size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: "logs.d/mon" becomes "logs.d/mon.bak",
  // while "logs/mon.log" becomes "logs/mon.bak".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".bak";
  return path.substr(0, dot + 1) + "bak";
}

void LogThread::queue(LogSite site, unsigned level, std::string text) {
  LogMessage m;
  m.level = level;
  m.line = site.line;
  m.sourceFile = site.module ? site.module : "";
  m.text = std::move(text);
  // Thread id and time are taken here, on the calling thread; in the writer they would describe
  // the writer and the moment of writing.
  m.threadId = static_cast<std::uint32_t>(platform::current_thread_id());
  m.timeMs = platform::active_clock().now_utc_ms();
  {
    std::lock_guard lock(queueLock_);
    queue_.push_back(std::move(m));
  }
  // At the semaphore's maximum the writer is awake anyway and drains the queue.
  semaphore_.release();
}

void LogThread::printMessage(LogSite site, unsigned level, const char* format, ...) {
  if (level > level_) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass for a long text needs its own copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (n < 0) {
    text = format;
  } else if (static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else {
    // n is the full length without the terminator. 511 still fits the small buffer, 512 comes
    // here, and 400000 is cut to 350000. The extra byte holds the terminator and is trimmed
    // afterwards.
    std::size_t size = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxMessage);
    text.resize(size + 1);
    std::vsnprintf(text.data(), size + 1, format, copy);
    text.resize(size);
  }
  va_end(copy);
  queue(site, level, std::move(text));
}

void LogThread::hexdump(LogSite site, unsigned level, const void* data, std::size_t count) {
  if (level > level_ || !data) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Every 16 bytes become a message of their own, so rows from other threads can fall in between.
  // For 20 bytes the second row, at 0x0010, has 4 cells and 12 blank ones, which keeps the text
  // column aligned.
  for (std::size_t offset = 0; offset < count; offset += 16) {
    std::string row;
    char cell[4];
    for (std::size_t i = 0; i < 16; ++i) {
      if (offset + i < count) {
        std::snprintf(cell, sizeof cell, "%02X ", bytes[offset + i]);
        row += cell;
      } else {
        row += "   ";
      }
    }
    row += " - ";
    for (std::size_t i = 0; i < 16 && offset + i < count; ++i) {
      std::uint8_t b = bytes[offset + i];
      row.push_back(b >= 32 && b <= 126 ? static_cast<char>(b) : '.');
    }
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "hexdump 0x%04X: ", static_cast<unsigned>(offset));
    queue(site, level, prefix + row);
  }
}

bool LogThread::takeMessage(LogMessage* message) {
  std::lock_guard lock(queueLock_);
  if (queue_.empty()) return false;
  *message = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

bool LogThread::openFile() {
  // The log folder is shared with the access group: nothing planted in the file's
  // place is followed or waited on; a refused file is said once and skipped.
  if (file_.open(path_, GENERIC_WRITE, platform::Disposition::OpenAlways, true, true)) {
    refused_.opened();
    return true;
  }
  // Saved first, since the path conversion could change errno.
  const int err = errno;
  refused_.failed(platform::to_native_path(path_), err);
  return false;
}

void LogThread::writeMessage(const LogMessage& message, std::uint64_t maxBytes) {
  if (!file_.is_open()) {
    if (openFile()) {
      std::int64_t size = file_.size();
      fileBytes_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
  }
  if (!file_.is_open()) return;  // dropped; the next line tries to open it again
  // The header is due at most once per file begun; a reopen after an idle close does not repeat
  // it. In a file that already has content, the end marker goes first to set off the earlier
  // lines.
  if (needHeader_) {
    std::string head;
    if (fileBytes_ != 0) head += std::string(kEndMarker) + "\r\n\r\n";
    head += std::string(kHeader) + "\r\n";
    file_.write(head);
    fileBytes_ += head.size();
    needHeader_ = false;
  }
  std::string line = formatLine(message);
  file_.write(line);
  fileBytes_ += line.size();
  // Tested after the write, so a file can pass the limit by part of a line. It is closed before
  // the move, which replaces the previous backup, and the next message opens the path again.
  if (fileBytes_ >= maxBytes) {
    file_.close();
    platform::move_file(path_, backupPath(path_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
    needHeader_ = true;
    fileBytes_ = 0;
  }
}

void LogThread::run() {
  // Read once as the thread starts, so a changed limit applies from the next start.
  const std::uint64_t maxBytes = logFileMaxBytes(getGeneralSetting(setting::kLogFileMaxSize));
  std::string folder = folderOf(path_);
  if (!folder.empty()) createFolderForEveryone(folder);
  bool wroteAny = false;
  auto drain = [&](bool whileRunning) {
    LogMessage m;
    if (!takeMessage(&m)) return;
    // The debugger-output switch is read once per batch of lines.
    const bool debugOut = getGeneralSetting(setting::kLogThreadDebugOutput) != 0;
    // One wake-up may drain many messages, so later waits can succeed on an empty queue and simply
    // return. While running, a stop ends the loop after the current message and leaves the rest to
    // the final drain.
    do {
      writeMessage(m, maxBytes);
      wroteAny = true;
      if (debugOut) platform::debug_output(formatLine(m));
    } while ((!whileRunning || run_) && takeMessage(&m));
  };
  while (run_) {
    DWORD r = semaphore_.wait(kIdleCloseMs);
    if (r != WAIT_OBJECT_0) {
      // Nothing arrived for 5000 ms, so the file is released; writeMessage opens it again when
      // needed.
      file_.close();
      continue;
    }
    drain(true);
  }
  // Lines queued before the stop are written, then the marker.
  drain(false);
  if (wroteAny) {
    // An idle close or a move to the backup may have left the file closed, so it is opened again
    // for the marker.
    if (!file_.is_open()) openFile();
    if (file_.is_open()) file_.write(std::string(kTerminatedMarker) + "\r\n");
  }
  file_.close();
  finished_ = true;
}

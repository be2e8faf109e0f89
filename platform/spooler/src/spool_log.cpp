// The daemon's log file (see spool_log.h).
#include "spool_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/files.h"
#include "platform/owned_file.h"

namespace platform::spooler {

// Opens, writes and closes the file for every entry under one mutex, so lines of different threads
// do not mix and a log removed in between is created again. If the file cannot be opened, the line
// is dropped and the caller carries on.
void spool_log_line(const std::string& text, platform::SourcePosition where) {
  static std::mutex mutex;
  static RefusedFileNote refused;  // guarded by the mutex
  std::lock_guard lock(mutex);
  create_directories("C:\\Windows\\System32\\spool");
  // Nothing planted in the log's place is followed or waited on.
  const std::string path = to_native_path("C:\\Windows\\System32\\spool\\spoold.log");
  int fd = open_owned_file(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) {
    refused.failed(path, errno);
    return;
  }
  refused.opened();
  std::FILE* f = ::fdopen(fd, "a");
  // Without a stream nothing else owns fd, so it is closed here; otherwise fclose closes both.
  if (!f) {
    ::close(fd);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  const char* file = where.file_name();
  // Keeps what follows the last slash: "src/monitors.cpp" is logged as "monitors.cpp".
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::fprintf(f, "%s %s:%u %s\n", stamp, file, static_cast<unsigned>(where.line()), text.c_str());
  std::fclose(f);
}

}  // namespace platform::spooler

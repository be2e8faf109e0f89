// The daemon's log file (see spool_log.h).
#include "spool_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/files.h"

namespace platform::spooler {

void spool_log_line(const std::string& text, platform::SourcePosition where) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  create_directories("C:\\Windows\\System32\\spool");
  std::FILE* f = std::fopen(to_native_path("C:\\Windows\\System32\\spool\\spoold.log").c_str(), "a");
  if (!f) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  const char* file = where.file_name();
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  std::fprintf(f, "%s %s:%u %s\n", stamp, file, static_cast<unsigned>(where.line()), text.c_str());
  std::fclose(f);
}

}  // namespace platform::spooler

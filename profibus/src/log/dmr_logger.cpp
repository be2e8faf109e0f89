// The logger's writing, rotation and header (see dmr_logger.h).
#include "log/dmr_logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "log/zip_writer.h"
#include "platform/clock.h"

namespace profibus {

namespace {

// Formats in two passes: the first only measures, the second fills a buffer of that size.
// Measuring uses up a va_list, so it runs on a copy and leaves args for the second pass. The count
// excludes the terminating zero: "abc" gives n = 3 and a buffer of 4. A format error yields an
// empty text.
std::string vformat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return {};
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), format, args);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

const std::string kRule(88, '-');

}  // namespace

DmrLogger::DmrLogger(std::string file_name, int level, int max_size, int keep_old,
                     std::string window_title, bool time_stamp, bool milliseconds)
    : file_name_(std::move(file_name)), level_(level), max_size_(max_size), keep_old_(keep_old),
      window_title_(std::move(window_title)), time_stamp_(time_stamp), milliseconds_(milliseconds) {}

DmrLogger::~DmrLogger() { Close(); }

// The getters take the lock and return copies, so a caller does not see a string that another
// thread is changing.
std::string DmrLogger::GetFileName() const { std::lock_guard l(lock_); return file_name_; }
int DmrLogger::GetLevel() const { std::lock_guard l(lock_); return level_; }
int DmrLogger::GetMaxSize() const { std::lock_guard l(lock_); return max_size_; }
int DmrLogger::GetKeepOld() const { std::lock_guard l(lock_); return keep_old_; }
std::string DmrLogger::GetWindowTitle() const { std::lock_guard l(lock_); return window_title_; }
std::string DmrLogger::GetTag() const { std::lock_guard l(lock_); return tag_; }

// Levels outside 0 to 5 are ignored. The change is logged at -1, which passes the filter at both
// the old and the new level; the short header follows the assignment so that it shows the new
// level.
void DmrLogger::SetLevel(int level) {
  if (level < 0 || level > 5) return;
  std::lock_guard l(lock_);
  Log(-1, "---  Logger changed loglevel from %d to %d.", level_, level);
  level_ = level;
  WriteHeader(false);
}

// The message is still measured against the old limit; the new one counts from the next line on.
void DmrLogger::SetMaxSize(int bytes) {
  std::lock_guard l(lock_);
  Log(-1, "---  Logger changed max size from %d bytes to %d bytes.", max_size_, bytes);
  max_size_ = bytes;
}

void DmrLogger::SetKeepOld(int flag) {
  std::lock_guard l(lock_);
  Log(-1, "---  Logger changed copy old from %d to %d.", keep_old_, flag);
  keep_old_ = flag;
}

// The tag is cut or padded to three characters to keep the columns aligned: "A" becomes "A" and
// two spaces.
void DmrLogger::SetTag(const std::string& text) {
  std::lock_guard l(lock_);
  tag_ = text.substr(0, 3);
  tag_.resize(3, ' ');
}

// A filtered line answers 1, the same as a written one, so callers cannot tell them apart by the
// result.
int DmrLogger::LogV(int level, const char* format, va_list args) {
  if (!file_) return 1;  // neither file nor window: nothing to do
  if (level > level_) return 1;
  std::lock_guard l(lock_);
  return WriteLine(tag_, vformat(format, args));
}

int DmrLogger::Log(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = LogV(level, format, args);
  va_end(args);
  return r;
}

// Swaps the tag for one line and restores it. The lock is held throughout, so no other thread's
// line gets the borrowed tag; LogV can take it again because it is re-entrant.
int DmrLogger::LogTagged(const char* tag, const char* format, va_list args) {
  if (!file_) return 1;
  std::lock_guard l(lock_);
  std::string saved = tag_;
  tag_ = tag;
  int r = LogV(-1, format, args);
  tag_ = saved;
  return r;
}

int DmrLogger::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = LogTagged("ERR", format, args);
  va_end(args);
  return r;
}

int DmrLogger::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int r = LogTagged("WRN", format, args);
  va_end(args);
  return r;
}

// Answers 0 when the logger is not open, or when the rotation after the line finds no new file; in
// that second case the line itself has already gone to the old file.
int DmrLogger::WriteLine(const std::string& tag, const std::string& text) {
  std::lock_guard l(lock_);
  if (!open_) return 0;
  std::string line;
  if (time_stamp_) {
    platform::SystemTime t = platform::local_time();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    line = buf;
    if (milliseconds_) {
      std::snprintf(buf, sizeof buf, ".%.3d", t.millisecond);
      line += buf;
    }
    // The tag is part of the stamp: without time_stamp_ the line carries the text alone.
    line += tag.empty() ? std::string(" ") : " | " + tag + " | ";
  }
  line += text;
  line += "\r\n";
  if (file_) {
    std::fwrite(line.data(), 1, line.size(), file_);
    long pos = std::ftell(file_);
    // The limit is checked after writing, so a line is never split and a file may exceed it: with
    // a limit of 1000, a 30-byte line begun at 990 ends at 1020 and triggers the rotation. A
    // failed ftell gives -1 and rotates nothing.
    if (pos >= 0 && pos >= max_size_) {
      std::fclose(file_);
      file_ = nullptr;
      if (!Rotate()) return 0;
    }
    if (file_) std::fflush(file_);
  }
  return 1;
}

bool DmrLogger::ReopenAppend(bool truncate) {
  // The log folder may be written by others: nothing planted in the file's place
  // is followed or waited on; a refused file is said once and skipped.
  int fd = platform::open_owned_file(file_name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | (truncate ? O_TRUNC : 0), 0644);
  if (fd < 0) {
    refused_.failed(file_name_, errno);
    return false;
  }
  refused_.opened();
  // From here the stream owns the descriptor and fclose closes both; only a failed fdopen leaves
  // it to be closed by hand.
  file_ = ::fdopen(fd, "ab");
  if (!file_) ::close(fd);
  return file_ != nullptr;
}

bool DmrLogger::Rotate() {
  std::error_code ec;
  if (keep_old_) {
    std::string old = file_name_ + ".old";
    std::filesystem::remove(old, ec);
    std::filesystem::rename(file_name_, old, ec);
  } else {
    std::filesystem::remove(file_name_, ec);
  }
  // Opened without truncation, so if the rename failed, the existing lines stay and logging
  // continues behind them.
  if (!ReopenAppend(false)) return false;
  WriteHeader(true);
  return true;
}

bool DmrLogger::CopyLog(const std::string& suffix, bool fail_if_exists) {
  std::lock_guard l(lock_);
  if (!file_) return false;
  std::fflush(file_);
  std::error_code ec;
  auto opt = fail_if_exists ? std::filesystem::copy_options::none
                            : std::filesystem::copy_options::overwrite_existing;
  return std::filesystem::copy_file(file_name_, file_name_ + suffix, opt, ec) && !ec;
}

bool DmrLogger::Open() {
  std::lock_guard l(lock_);
  if (open_) return true;
  if (file_name_.empty() || !ReopenAppend(false)) return false;
  // WriteHeader tests file_ and not open_, so it can run before the logger counts as open.
  WriteHeader(true);
  open_ = true;
  return true;
}

void DmrLogger::Close() {
  std::lock_guard l(lock_);
  if (!open_) return;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  open_ = false;
}

// Writes straight to the file instead of through WriteLine, so a header cannot set off another
// rotation from within Rotate.
bool DmrLogger::WriteHeader(bool full) {
  std::lock_guard l(lock_);
  if (!file_) return false;
  std::string h = kRule + "\r\n";
  if (full) {
    std::string v = VersionLine();
    if (!v.empty() && v.back() == '\n') v.pop_back();
    h += v + "\r\n";
    h += "- DmrLogger, file: " + file_name_ + ",\r\n";
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, "- max size: %d, level: %d, old: %s\r\n", max_size_, level_,
                keep_old_ ? "yes" : "no");
  h += buf;
  h += kRule + "\r\n";
  std::fwrite(h.data(), 1, h.size(), file_);
  std::fflush(file_);
  return true;
}

DmrZipLogger::DmrZipLogger(std::string file_name, int level, int max_size, int keep_old,
                           std::string window_title, bool time_stamp, bool milliseconds, int zip_count)
    : DmrLogger(std::move(file_name), level, max_size, keep_old, std::move(window_title), time_stamp,
                milliseconds),
      zip_count_(zip_count) {}

void DmrZipLogger::SetZipCount(int count) {
  std::lock_guard l(lock_);
  Log(-1, "---  Logger changed number of zip files from %d to %d.", zip_count_, count);
  zip_count_ = count;
}

// Taking the semaphore succeeds only once a running packer has given it back; it is returned at
// once.
void DmrZipLogger::WaitForPacking() {
  packing_->acquire();
  packing_->release();
}

bool DmrZipLogger::Rotate() {
  if (!keep_old_) {
    if (!ReopenAppend(true)) return false;
    WriteHeader(true);
    return true;
  }
  std::error_code ec;
  // From here every way out must release the semaphore exactly once, or the next rotation blocks
  // forever while holding the log's lock.
  std::string old = file_name_ + ".old";
  // Never pull ".old" from under a packer that still reads it.
  packing_->acquire();
  std::filesystem::remove(old, ec);
  std::filesystem::rename(file_name_, old, ec);
  if (!ReopenAppend(false)) {
    packing_->release();
    return false;
  }
  WriteHeader(true);
  if (zip_count_ <= 0) {
    packing_->release();
    return true;
  }
  // Advances before use, so with three archives the names run 1, 2, 0, 1 and the oldest number
  // comes round again. The modulo also brings the index into range after the count was lowered.
  zip_index_ = (zip_index_ + 1) % zip_count_;
  std::string archive = file_name_ + "-" + std::to_string(zip_index_) + ".zip";
  auto packing = packing_;
  try {
    // The thread is detached and holds its own copies of both names and the shared semaphore, so
    // it does not touch the logger and may outlive it.
    std::thread([archive, old, packing] {
      bool ok = false;
      try {
        ok = ZipOneFile(archive, old, 8);
      } catch (...) {
        ok = false;
      }
      // Removed before the release, since afterwards a new rotation may already have put its own
      // file under this name. If packing failed, the file stays until the next rotation.
      if (ok) std::remove(old.c_str());
      packing->release();
    }).detach();
  } catch (...) {
    // No thread was started, so nobody else would release; the rotated file stays unpacked.
    packing_->release();
  }
  return true;
}

// Gives version "2.07" and build "0038"; WriteHeader strips the trailing newline and adds its own
// line end.
std::string DmrServiceLogger::VersionLine() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "- %s %d.%02d  (build ID %04d)\n", "Orvanta Profibus-Dienst", 2, 7, 38);
  return buf;
}

}  // namespace profibus

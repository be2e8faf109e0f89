// The card service's log: `profibus.log` with a level filter (0..5; -1 is always
// written), a tag, a size limit at which the file is rotated (to ".old" or
// emptied), an optional ring of ZIP archives of the rotated files, and a header.
//
// Three levels: DmrLogger (file, levels, tag, limit, header), DmrZipLogger (ZIP
// rotation) and DmrServiceLogger (the product line). One re-entrant lock
// serialises everything that touches the file, the tag or the settings; the
// setters and Error/Warning hold it while they log.
//
// Lines end in CR LF. Each line is flushed when written. Lines are not posted to a
// window: no window title is ever given, so none is looked up.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>

#include "platform/owned_file.h"

namespace profibus {

class DmrLogger {
 public:
  DmrLogger(std::string file_name, int level, int max_size, int keep_old, std::string window_title,
            bool time_stamp, bool milliseconds);
  virtual ~DmrLogger();
  DmrLogger(const DmrLogger&) = delete;
  DmrLogger& operator=(const DmrLogger&) = delete;

  std::string GetFileName() const;
  int GetLevel() const;
  int GetMaxSize() const;
  int GetKeepOld() const;
  std::string GetWindowTitle() const;
  void SetLevel(int level);
  void SetMaxSize(int bytes);
  void SetKeepOld(int flag);
  void SetTag(const std::string& text);
  std::string GetTag() const;

  virtual int WriteLine(const std::string& tag, const std::string& text);
  int Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int LogV(int level, const char* format, va_list args);
  int Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Copies the log file to its name + suffix; false when no file is open or the
  // copy fails (with fail_if_exists, an existing copy stays).
  bool CopyLog(const std::string& suffix, bool fail_if_exists);
  bool Open();
  void Close();
  virtual std::string VersionLine() const = 0;
  bool WriteHeader(bool full);

 protected:
  // Rotation hook of the writers: called under the lock after the file reached
  // the limit and was closed. Answers false when no new file could be opened.
  virtual bool Rotate();
  bool ReopenAppend(bool truncate);
  int LogTagged(const char* tag, const char* format, va_list args);

  mutable std::recursive_mutex lock_;
  std::string file_name_;
  int level_;
  int max_size_;
  int keep_old_;
  std::string window_title_;
  bool time_stamp_;
  bool milliseconds_;
  std::string tag_;
  std::FILE* file_ = nullptr;
  platform::RefusedFileNote refused_;
  bool open_ = false;
};

class DmrZipLogger : public DmrLogger {
 public:
  DmrZipLogger(std::string file_name, int level, int max_size, int keep_old, std::string window_title,
               bool time_stamp, bool milliseconds, int zip_count);
  void SetZipCount(int count);
  // Waits until no archive is being packed (tests, and before a rotation).
  void WaitForPacking();

 protected:
  bool Rotate() override;

 private:
  int zip_count_;
  int zip_index_ = 0;
  // Held by the packing thread while it reads ".old"; a rotation takes it before
  // it deletes or renames ".old", so a file is never pulled from under the packer.
  std::shared_ptr<std::binary_semaphore> packing_ = std::make_shared<std::binary_semaphore>(1);
};

class DmrServiceLogger : public DmrZipLogger {
 public:
  using DmrZipLogger::DmrZipLogger;
  std::string VersionLine() const override;
};

}  // namespace profibus

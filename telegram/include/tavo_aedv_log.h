// The communication trace of one device: every telegram sent and received, one
// line each ("dd.mm hh:mm:ss:mmm " + the telegram's hex text + CR LF), in daily,
// size-limited files in the log folder:
//   <folder>aedv(<device>)<dd>-<n>.log       (communication server)
//   <folder>aedv58(<device>)<dd>-<n>.log     (compact-printer server)
// with dd the day of the month and n the file number within the day, from 1. Files
// of the same day number from an earlier date are moved aside to "<name>.bak" when
// the trace starts or the day changes; a file that has passed the size limit is
// followed by the next number. File numbers past 99 are found as well.
//
// Lines and file changes happen under the trace's lock, so a device's sending and
// receiving threads may write at the same time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "tavo_sync.h"
#include "tavo_tel.h"

class TavoLogFile;

class CTavoAedvLog {
 public:
  // When enabled: finds the folder, moves old files aside and continues the day's
  // last file (or the next one when that has passed the limit). sizeLimit 0: no limit.
  CTavoAedvLog(const char* deviceName, bool enabled, DWORD sizeLimit, bool compactPrinter = false);
  CTavoAedvLog(const CTavoAedvLog&) = delete;
  CTavoAedvLog& operator=(const CTavoAedvLog&) = delete;
  virtual ~CTavoAedvLog();

  // Writes the telegram's line when enabled; answers the hex conversion's error
  // number (nothing written) or 0.
  int LogTel(const CTavoTel* tel);
  // Writes one line with the text of the record.
  void Log(const TavoBuffer* text);

  bool IsEnabled() const { return enabled_; }
  std::string GetFileName() const;
  int GetFileNumber() const;
  int GetDay() const;

 private:
  std::string FileNameFor(int day, int number) const;
  std::string PatternFor(int day) const;
  void MoveOldFilesAside();
  void FindLastFileNumber();
  void OpenCurrentFile();
  void CloseFile(const char* failureText);

  mutable CTavoCriticalSection lock_;
  std::string deviceName_;
  std::string fileName_;
  std::string folder_;
  std::unique_ptr<TavoLogFile> file_;
  bool enabled_;
  const bool compact_;
  DWORD sizeLimit_;
  int day_ = 0;
  int fileNumber_ = 1;
};

// The day number of a date since 2000, as the old-trace deletion counts days.
int DaysSince2000(int year, int month, int day);
// True when the file was last written (UTC date) `days` or more days before today
// (UTC), or before 2000; false when it does not exist.
bool IsFileOlderThan(const std::string& path, int days);
// Deletes the communication traces ("aedv*.log") in the log folder that are `days`
// or more days old; nothing when days is 0 or less. Answers the files deleted.
int TavoDeleteOldTraceFiles(int days);
// The same for the files matching `pattern` (e.g. "aedv58*.log") in the log folder.
int TavoDeleteOldTraceFiles(int days, const char* pattern);

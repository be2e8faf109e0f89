// The communication trace of a device, and the deletion of old traces.
#include "tavo_aedv_log.h"

#include <cstdlib>
#include <mutex>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "tavo_log_file.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {

// The file number of a trace file name: the digits between its last "-" and its last ".".
int FileNumberOf(const std::string& name) {
  // Taking the last "-" keeps a dash in the device name harmless: "aedv(A-1)05-12.log" gives 12. A
  // name without a usable number gives 0, which FindLastFileNumber passes over because its count
  // starts at 1.
  auto dash = name.rfind('-');
  auto dot = name.rfind('.');
  if (dash == std::string::npos || dot == std::string::npos || dot < dash) return 0;
  return std::atoi(name.substr(dash + 1, dot - dash - 1).c_str());
}

// Year and month count as well, because a trace file name holds only the day of the month and
// comes round again a month later.
bool SameLocalDate(std::int64_t unixMs, const platform::SystemTime& today) {
  platform::SystemTime t = platform::local_from_ms(unixMs);
  return t.year == today.year && t.month == today.month && t.day == today.day;
}

}  // namespace

CTavoAedvLog::CTavoAedvLog(const char* deviceName, bool enabled, DWORD sizeLimit, bool compactPrinter)
    : deviceName_(deviceName ? deviceName : ""),
      file_(std::make_unique<TavoLogFile>()),
      enabled_(enabled),
      compact_(compactPrinter),
      sizeLimit_(sizeLimit) {
  if (!enabled_) return;
  // MoveOldFilesAside, FindLastFileNumber and OpenCurrentFile take no lock themselves; the
  // constructor and Log hold it around them. Their order matters here: the first resets the number
  // to 1, the second raises it to continue today's series, the third opens that file.
  std::lock_guard g(lock_);
  std::string folder;
  GetLogFolder(folder);
  folder_ = TavoFolderPart(folder + "\\");
  day_ = platform::local_time().day;
  MoveOldFilesAside();
  FindLastFileNumber();
  OpenCurrentFile();
}

CTavoAedvLog::~CTavoAedvLog() {
  std::lock_guard g(lock_);
  if (!enabled_) return;
  if (!file_->Close())
    TavoLog("CTavoAedvLog::~CTavoAedvLog(): AEDV log already closed", __FILE__, __LINE__, false, 0,
            TAVO_LOG_DEBUG);
}

// Day 5 and number 12 for device X give "aedv(X)05-12.log", or "aedv58(X)05-12.log" in the compact
// form.
std::string CTavoAedvLog::FileNameFor(int day, int number) const {
  return platform::format(compact_ ? "%saedv58(%s)%2.2d-%d.log" : "%saedv(%s)%2.2d-%d.log", folder_.c_str(),
                          deviceName_.c_str(), day, number);
}

std::string CTavoAedvLog::PatternFor(int day) const {
  // "?" also matches nothing before the dot, so this finds file numbers of one to
  // three digits (the day's files never stop at 99).
  return platform::format(compact_ ? "%saedv58(%s)%2.2d-???.log" : "%saedv(%s)%2.2d-???.log", folder_.c_str(),
                          deviceName_.c_str(), day);
}

void CTavoAedvLog::MoveOldFilesAside() {
  fileNumber_ = 1;
  std::vector<platform::FindData> files = platform::find_files(PatternFor(day_));
  if (files.empty()) return;
  // The files of a day are either all from today or all from an earlier month.
  if (SameLocalDate(files.front().last_write_unix_ms, platform::local_time())) return;
  for (const auto& f : files) {
    std::string path = folder_ + f.name;
    // The added ".bak" takes the file out of PatternFor's matches. When the move fails, deletion
    // is tried instead, so that last month's file does not stay in today's series.
    if (!TavoLogFile::Move(path, path + ".bak")) TavoLogFile::Delete(path);
  }
}

void CTavoAedvLog::FindLastFileNumber() {
  for (const auto& f : platform::find_files(PatternFor(day_))) {
    int n = FileNumberOf(f.name);
    // The result does not depend on the order in which files are found. With a full file 1 and a
    // small file 2, file 1 raises the number to 2, and ">=" still lets file 2 be examined and
    // kept.
    if (n >= fileNumber_) {
      fileNumber_ = n;
      if (sizeLimit_ != 0 && f.size > sizeLimit_) fileNumber_ = n + 1;
    }
  }
}

void CTavoAedvLog::OpenCurrentFile() {
  fileName_ = FileNameFor(day_, fileNumber_);
  if (!file_->Open(fileName_)) {
    std::string text = platform::format("CTavoAedvLog::CreateNewFile(): CreateFile(%s) failed", fileName_.c_str());
    TavoLog(text.c_str(), __FILE__, __LINE__, false, 0, TAVO_LOG_ERROR);
    return;
  }
  std::string text = platform::format("CTavoAedvLog::CreateNewFile(): CreateFile(%s) succeeded", fileName_.c_str());
  TavoLog(text.c_str(), __FILE__, __LINE__, false, 0, TAVO_LOG_DEBUG);
}

void CTavoAedvLog::CloseFile(const char* failureText) {
  if (file_->IsOpen() && !file_->Close()) TavoLog(failureText, __FILE__, __LINE__, false, 0, TAVO_LOG_ERROR);
}

void CTavoAedvLog::Log(const TavoBuffer* text) {
  if (!enabled_) return;
  std::lock_guard g(lock_);
  platform::SystemTime t = platform::local_time();
  // The old file is closed first, and day_ must change before the next two calls, since both build
  // their names from it.
  if (t.day != day_) {
    CloseFile("CTavoAedvLog::Log(): CloseHandle() for log file failed");
    day_ = t.day;
    MoveOldFilesAside();
    OpenCurrentFile();
  }
  // The size is tested before the line is written, so a file may pass the limit by its last line;
  // the next call then moves on to the following number. A limit of 0 turns this off.
  if (file_->IsOpen() && sizeLimit_ != 0 && file_->Size() > sizeLimit_) {
    CloseFile("CTavoAedvLog::Log(): CloseHandle() for log file failed");
    ++fileNumber_;
    OpenCurrentFile();
  }
  if (!file_->IsOpen()) return;
  std::string line = platform::format("%02d.%02d %02d:%02d:%02d:%03d ", t.day, t.month, t.hour, t.minute, t.second,
                                      t.millisecond);
  // The record's text has no NUL, so its length bounds the copy. Without text the line holds just
  // the time stamp.
  if (text && text->data) line.append(reinterpret_cast<const char*>(text->data), text->length);
  line += "\r\n";
  file_->Write(line);
}

int CTavoAedvLog::LogTel(const CTavoTel* tel) {
  if (!enabled_) return 0;
  TavoBuffer record;
  // With no allocator given, the text must go back through FreeTelText. On failure, such as 106
  // for a telegram over 32767 bytes, nothing is logged.
  WORD rc = CTavoTelConverter::TavoTelToAscii(tel, &record, nullptr);
  if (rc != 0) return rc;
  Log(&record);
  FreeTelText(&record);
  return 0;
}

std::string CTavoAedvLog::GetFileName() const {
  std::lock_guard g(lock_);
  return fileName_;
}

int CTavoAedvLog::GetFileNumber() const {
  std::lock_guard g(lock_);
  return fileNumber_;
}

int CTavoAedvLog::GetDay() const {
  std::lock_guard g(lock_);
  return day_;
}

int DaysSince2000(int year, int month, int day) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int d = year - 2000;
  int n = year > 2000 ? 365 * d : 0;
  if (month >= 1 && month <= 12) n += kDaysBefore[month - 1];
  n += day + d / 4 - d / 100;
  // d / 4 already includes the current year's leap day, which a January date has not reached: 15
  // January 2024 gives 8760 + 15 + 6 - 1 = 8780.
  if (year % 4 == 0 && year % 100 != 0 && (month == 1 || (month == 2 && day <= 28))) n -= 1;
  return n;
}

bool IsFileOlderThan(const std::string& path, int days) {
  std::uint64_t filetime = 0;
  // A file whose time cannot be read counts as not old, so TavoDeleteOldTraceFiles keeps it.
  if (!platform::get_last_write_time(path, &filetime)) return false;
  platform::SystemTime today = platform::utc_time();
  platform::SystemTime written = platform::utc_from_ms(platform::unix_ms_from_filetime(filetime));
  if (written.year < 2000) return true;
  return DaysSince2000(today.year, today.month, today.day) - DaysSince2000(written.year, written.month, written.day) >=
         days;
}

int TavoDeleteOldTraceFiles(int days) { return TavoDeleteOldTraceFiles(days, "aedv*.log"); }

int TavoDeleteOldTraceFiles(int days, const char* pattern) {
  // Without this test, 0 days would also match files written today, because IsFileOlderThan
  // compares with ">=".
  if (days <= 0) return 0;
  std::string folder;
  GetLogFolder(folder);
  folder = TavoFolderPart(folder + "\\");
  int deleted = 0;
  for (const auto& f : platform::find_files(folder + pattern)) {
    std::string path = folder + f.name;
    if (IsFileOlderThan(path, days) && platform::delete_file(path)) ++deleted;
  }
  return deleted;
}

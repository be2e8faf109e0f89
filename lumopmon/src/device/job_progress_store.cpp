// The ports' recorded job progress (see job_progress_store.h).
#include "device/job_progress_store.h"

#include <cstdio>
#include <string>

#include "device/printer_lock_store.h"
#include "platform/files.h"

// Whatever cannot be matched reads as kNone: no file name, an unreadable file, fewer than two
// numbers, another job's id or an unknown step. Job 12 just started is stored as "12 1"; asked for
// job 13, that record gives kNone.
JobProgress recordedJobProgress(std::u16string_view port, DWORD jobId) {
  const std::string file = portStateFile(port, ".job");
  std::string text;
  if (file.empty() || !platform::read_whole_file(file, &text)) return JobProgress::kNone;
  unsigned id = 0, step = 0;
  if (std::sscanf(text.c_str(), "%u %u", &id, &step) != 2 || id != jobId) return JobProgress::kNone;
  if (step == static_cast<unsigned>(JobProgress::kStarted)) return JobProgress::kStarted;
  if (step == static_cast<unsigned>(JobProgress::kPrintRequested)) return JobProgress::kPrintRequested;
  return JobProgress::kNone;
}

void recordJobProgress(std::u16string_view port, DWORD jobId, JobProgress progress) {
  const std::string file = portStateFile(port, ".job");
  if (file.empty()) return;
  // Forgetting deletes the file without looking at whose job id it holds.
  if (progress == JobProgress::kNone) {
    platform::delete_file(file);
    return;
  }
  createPortStateFolder();
  // Two 10-digit numbers, the space, the newline and the terminator need 23 bytes.
  char text[32];
  std::snprintf(text, sizeof text, "%u %u\n", static_cast<unsigned>(jobId), static_cast<unsigned>(progress));
  platform::write_file_atomic(file, text);
}

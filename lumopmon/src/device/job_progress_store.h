// How far the port's current job got, kept outside the process: a job the spooler
// prints again after the monitor's process was killed (or after the monitor
// restarted it) can then tell whether a label of its last pass may have printed.
// The record is written at the job's start and again just before a label's print
// request goes out, and forgotten when the job ends without an error.
//
// One small file per port: `<Common AppData>\Orvanta\LumoPrinterDriver\state\<port>.job`
// with the job id and the step; written only by the process that runs the monitor.
#pragma once
#include <string_view>

#include "platform/wintypes.h"

enum class JobProgress {
  kNone,            // no record of this job
  kStarted,         // started; no print request went out yet
  kPrintRequested,  // a label's print request was about to go out
};

// The step recorded for `jobId` on the port (kNone when the record is another job's).
JobProgress recordedJobProgress(std::u16string_view port, DWORD jobId);
// Records the step the port's job `jobId` reached; kNone forgets the record.
void recordJobProgress(std::u16string_view port, DWORD jobId, JobProgress progress);

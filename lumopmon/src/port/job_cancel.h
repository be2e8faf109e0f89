// Ending or holding a job at the spooler for a reason (a text number).
#pragma once
#include <atomic>
#include <functional>
#include <string_view>

#include "log/log_thread.h"
#include "platform/winspool_types.h"
#include "platform/wintypes.h"

// With dialogs on (ShowDialogBox) and a reason other than 133 the job is deleted
// (the user has seen the error). Otherwise the first reason since the last clear
// (`lastPrintError`, set here when it is 0) becomes the job's error status text;
// unless the reason is 114 or 133 the printer is paused (not with ResumeOnErrors)
// and the job restarted. A job kept for the printer's return (114) is restarted
// only after the auto-retry pause (AutoRetryTime): a printer that stays off is
// then tried at that pace, not without end. `held` (when given) says whether this
// run of the job has already been paused and restarted; the caller clears it at
// the job's start. A run is paused, restarted and paced once: a later call for
// it only marks the job, so a printer resumed in between stays resumed. False
// when the printer cannot be opened or a spooler call fails. Lines go to `log`
// when given.
// Reads the job at level 1 (GetJobW), lets `change` edit it and writes it back
// (SetJobW level 1); false when a spooler call fails.
bool changeSpoolerJob(HANDLE printer, DWORD jobId, const std::function<void(JOB_INFO_1W&)>& change);

BOOL cancelSpoolerJob(std::u16string_view printer, DWORD jobId, unsigned reason, std::atomic<unsigned>* lastPrintError,
                      LogThread* log, bool* held = nullptr);

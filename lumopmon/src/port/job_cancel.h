// Ending or holding a job at the spooler for a reason (a text number).
#pragma once
#include <atomic>
#include <string_view>

#include "log/log_thread.h"
#include "platform/wintypes.h"

// With dialogs on (ShowDialogBox) and a reason other than 133 the job is deleted
// (the user has seen the error). Otherwise the first reason since the last clear
// (`lastPrintError`, set here when it is 0) becomes the job's error status text;
// unless the reason is 114 or 133 the printer is paused (not with ResumeOnErrors)
// and the job restarted. False when the printer cannot be opened or a spooler
// call fails. Lines go to `log` when given.
BOOL cancelSpoolerJob(std::u16string_view printer, DWORD jobId, unsigned reason, std::atomic<unsigned>* lastPrintError,
                      LogThread* log);

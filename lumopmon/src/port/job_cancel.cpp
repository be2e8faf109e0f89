#include "port/job_cancel.h"

#include <string>
#include <vector>

#include "dialogs/auto_retry_wait.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "settings/general_settings.h"
#include "texts/language_texts.h"

namespace {

constexpr const char* kModule = "job_cancel";

void logError(LogThread* log, DWORD jobId) {
  if (!log) return;
  DWORD error = platform::last_error();
  std::string text = platform::error_text(error);
  std::erase(text, '\r');
  std::erase(text, '\n');
  log->printMessage(kModule, LOG_ERROR, "LumoHandler::cancelPrintJob(%d) -> failed with error %d: '%s'",
                    static_cast<int>(jobId), static_cast<int>(error), text.c_str());
}

// Sets the job's error status and text.
void markJob(HANDLE printer, DWORD jobId, unsigned reason, LogThread* log) {
  std::u16string text = platform::cp1252_to_utf16(getText(reason));
  const bool changed = changeSpoolerJob(printer, jobId, [&](JOB_INFO_1W& job) {
    if (log) {
      log->printMessage(kModule, LOG_DEBUG, "LumoHandler::cancelPrintJob() ... jobID=%d, user='%s', document='%s'",
                        static_cast<int>(jobId), platform::utf16_to_cp1252(job.pUserName ? job.pUserName : u"").c_str(),
                        platform::utf16_to_cp1252(job.pDocument ? job.pDocument : u"").c_str());
    }
    job.Status = JOB_STATUS_ERROR;
    job.pStatus = text.data();
  });
  if (!changed) {
    logError(log, jobId);
    return;
  }
  if (log) {
    log->printMessage(kModule, LOG_DEBUG, "LumoHandler::cancelPrintJob() ... new status set to %d -> '%s'",
                      static_cast<int>(JOB_STATUS_ERROR), platform::utf16_to_cp1252(text).c_str());
  }
}

}  // namespace

bool changeSpoolerJob(HANDLE printer, DWORD jobId, const std::function<void(JOB_INFO_1W&)>& change) {
  DWORD needed = 0;
  platform::GetJobW(printer, jobId, 1, nullptr, 0, &needed);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!platform::GetJobW(printer, jobId, 1, buffer.data(), needed, &needed)) return false;
  change(*reinterpret_cast<JOB_INFO_1W*>(buffer.data()));
  return platform::SetJobW(printer, jobId, 1, buffer.data(), 0);
}

BOOL cancelSpoolerJob(std::u16string_view printerName, DWORD jobId, unsigned reason,
                      std::atomic<unsigned>* lastPrintError, LogThread* log, bool* held) {
  std::u16string name(printerName);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!platform::OpenPrinterW(name.c_str(), &printer, &defaults)) return FALSE;
  BOOL result = FALSE;
  std::string printerText = platform::utf16_to_cp1252(printerName);
  if (getGeneralSetting(setting::kShowDialogBox) != 0 && reason != 133) {
    result = platform::SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_DELETE);
    if (log) {
      log->printMessage(kModule, LOG_WARNING, "print job %d deleted on printer '%s' - reason: %s [%d]",
                        static_cast<int>(jobId), printerText.c_str(), getText(reason).c_str(), static_cast<int>(reason));
      log->printMessage(kModule, LOG_DEBUG, "LumoHandler::cancelPrintJob() - delete print job, status=%d", result);
    }
  } else {
    unsigned expected = 0;
    if (reason != 0) lastPrintError->compare_exchange_strong(expected, reason);
    unsigned kept = lastPrintError->load();
    if (kept != 0) {
      if (log) {
        log->printMessage(kModule, LOG_WARNING, "print job %d paused on printer '%s' - reason: %s [%d]",
                          static_cast<int>(jobId), printerText.c_str(), getText(kept).c_str(), static_cast<int>(kept));
      }
      markJob(printer, jobId, kept, log);
    }
    if (kept == 133) {
      result = TRUE;
    } else if (held && *held) {
      // This run of the job is already held (paused and restarted) for the same
      // first reason; pausing again would undo a resume given in between, and
      // the restarted job would wait for another.
      result = TRUE;
    } else {
      // A job given up because the printer did not answer (114) is restarted too,
      // since its end reports it sent to the printer and it would be lost; the
      // printer is not paused for it, so the job is tried again by itself and
      // prints once the printer answers again. The restart waits the auto-retry
      // pause first, so a printer that stays off is not tried without end.
      if (held) *held = true;
      if (kept == 114) waitAutoRetry(getGeneralSetting(setting::kAutoRetryTime));
      bool paused = true;
      if (kept != 114 && getGeneralSetting(setting::kResumeOnErrors) == 0) {
        paused = platform::SetPrinterW(printer, 0, nullptr, PRINTER_CONTROL_PAUSE);
      }
      bool restarted = platform::SetJobW(printer, jobId, 0, nullptr, JOB_CONTROL_RESTART);
      result = paused && restarted;
      if (log) {
        log->printMessage(kModule, LOG_WARNING, "printing %s, job restarts when printing continues", "delayed");
        log->printMessage(kModule, LOG_DEBUG, "LumoHandler::cancelPrintJob() - %s printer, status=%d", "restart", result);
      }
    }
  }
  platform::ClosePrinter(printer);
  return result;
}

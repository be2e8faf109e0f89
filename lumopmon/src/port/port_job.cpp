// A job on the port: its start (printer, connection, parser, handler), its data
// through the markup parser, its end; the print statistics; the printer data the
// connection reads.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/job_progress_store.h"
#include "dialogs/prompt_service.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "port/job_cancel.h"
#include "port/lumo_port_monitor.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"
#include "texts/language_texts.h"

namespace {

constexpr const char* kModule = "port_job";

}  // namespace

// Ends or holds the port's current job. It shares lastPrintError_ and runHeld_ with
// cancelPrintJob, so both ways of ending a job work on the same kept reason and the same held
// mark.
void LumoPortMonitor::cancelJob(unsigned reason) {
  cancelSpoolerJob(printerName_, jobId_, reason, &lastPrintError_, portLog_.get(), &runHeld_);
}

void LumoPortMonitor::cancelPrintJob(std::u16string_view printer, DWORD jobId, unsigned reason) {
  cancelSpoolerJob(printer, jobId, reason, &lastPrintError_, portLog_.get(), &runHeld_);
}

// Reported as the job's end reports it (JOB_CONTROL_SENT_TO_PRINTER), through the
// printer the job's start opened; the job's end reports it again.
void LumoPortMonitor::jobPrinted(std::u16string_view printer, DWORD jobId) {
  // A report for another job or printer is ignored, as is one that comes when no printer is open:
  // _endDocPort sets printer_ to null.
  if (!printer_ || jobId != jobId_ || printer != printerName_) return;
  log(kModule, LOG_DEBUG, "All labels printed: job %d sent to printer", static_cast<int>(jobId));
  platform::SetJobW(printer_, jobId_, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
}

// `reason` serves twice: as the number of the dialog's text and as the reason passed to cancelJob.
// The result is FALSE in each case, so a caller can return it directly.
BOOL LumoPortMonitor::failJob(const char* logLine, unsigned reason, bool dialog) {
  log(kModule, LOG_ERROR, "%s", logLine);
  if (dialog) showErrorDialog(platform::utf16_to_cp1252(printerName_), getText(reason), getText(103), 121);
  cancelJob(reason);
  log(kModule, LOG_WARNING, "Job was canceled!");
  return FALSE;
}

// The status of a job printed again whose last pass on this port did not end
// cleanly (the spooler or the monitor stopped, or the job was restarted after an
// error): whether a label of that pass may have printed.
constexpr const char16_t* kMayHavePrintedText =
    u"printed again from its start: its label may have printed already (its print request had gone out)";
constexpr const char16_t* kNotYetPrintedText = u"printed again from its start: its label had not yet printed";

void LumoPortMonitor::noteRestart() {
  // kNone means that there is no unfinished pass: the job is new here, or _endDocPort cleared the
  // record after a clean end. A job stopped after its start is found as kStarted the next time and
  // gets the "had not yet printed" text.
  const JobProgress last = recordedJobProgress(portName_, jobId_);
  if (last == JobProgress::kNone) {
    recordJobProgress(portName_, jobId_, JobProgress::kStarted);
    return;
  }
  // The record stays as it is: a pass that may have printed stays one.
  std::u16string text = last == JobProgress::kPrintRequested ? kMayHavePrintedText : kNotYetPrintedText;
  log(kModule, LOG_WARNING, "job %d %s", static_cast<int>(jobId_), platform::utf16_to_cp1252(text).c_str());
  // pStatus points into the local `text`, so the string must live until this call has returned.
  if (!changeSpoolerJob(printer_, jobId_, [&](JOB_INFO_1W& job) { job.pStatus = text.data(); }))
    log(kModule, LOG_ERROR, "the status of job %d could not be set", static_cast<int>(jobId_));
}

BOOL LumoPortMonitor::_startDocPort(LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE) {
  if (portLog_) portLog_->setLevel(getGeneralSetting(setting::kPortLogLevel));
  printerName_ = printerName ? std::u16string(printerName) : std::u16string();
  jobId_ = jobId;
  // A new run may be held again, even if the same job was held in its last run.
  runHeld_ = false;
  log(kModule, LOG_DEBUG, "LumoPortMonitor::_startDocPort(%s,%d,%d,...)", platform::utf16_to_cp1252(printerName_).c_str(),
      static_cast<int>(jobId), static_cast<int>(level));
  HANDLE printer = nullptr;
  // On failure the job is still cancelled, by printer name and job id, as there is no handle to
  // use.
  if (!platform::OpenPrinterW(printerName_.c_str(), &printer, nullptr)) {
    printer_ = nullptr;
    return failJob("Couldn't open printer!", 112);
  }
  printer_ = printer;
  // Needs printer_ to be open already, because the job's status is set through it.
  noteRestart();
  if (device_ && device_->getCategory() == deviceCategory_) {
    log(kModule, LOG_DEBUG, "Re-use of connection object ...");
  } else if (device_) {
    log(kModule, LOG_DEBUG, "No re-use of connection object possible!");
    // The handler holds a plain pointer to the device, so it must let go before the device is
    // freed.
    if (handler_) handler_->setDevice(nullptr, statisticsPrinter_, statisticsName_);  // keeps its cached printer
    device_.reset();
  }
  if (!device_) {
    log(kModule, LOG_DEBUG, "Create new connection object ...");
    device_ = std::make_unique<LumoDevice>(deviceCategory_, portLog_.get());
    // The port itself is the reader: the device's requests for printer data come back to
    // readPrinterData.
    device_->setPrinterDataReader(this);
  }
  // Checked for a re-used connection as well as for a new one.
  if (int error = device_->getInitError(); error != 0) {
    return failJob("Couldn't initialize LUMO!", 120);
  }
  log(kModule, LOG_DEBUG, "pLumoDevice->getInitError(): %d", 0);
  // Each job gets a fresh parser, made once the connection is in order. Without one, _writePort
  // cancels the job.
  parser_ = std::make_unique<XMLParser>();
  // The handler is kept from job to job until one ends with a print error; _endDocPort then frees
  // it.
  if (!handler_) {
    handler_ = std::make_unique<LumoHandler>(portLog_.get(), this);
    log(kModule, LOG_DEBUG, "New LUMO handler object created ...");
  } else {
    log(kModule, LOG_DEBUG, "Re-use of LUMO handler object ...");
  }
  // The statistics switch and file are read when a job for another printer comes.
  if (statisticsPrinter_ != printerName_ || statisticsPrinter_.empty()) {
    statisticsPrinter_ = printerName_;
    // For jobs on printers A, A, B, A the switch is read at the first, third and fourth, so a
    // changed setting can go unseen while jobs stay on one printer.
    writeStatistics_ = getGeneralSetting(setting::kWriteStatistics) != 0;
    // The file is named after the port, a name from outside: one that is not a
    // single file name (separators, "..") keeps no statistics rather than leave
    // the log folder.
    std::string path = GetLogFolder();
    if (path.empty() || !platform::append_component(path, platform::utf16_to_cp1252(statisticsName_) + ".txt"))
      path.clear();
    statisticsPath_ = path;
  }
  // The handler gets its device and job id before the parser is tied to it, so that it is complete
  // when the first data arrives.
  handler_->setDevice(device_.get(), printerName_, statisticsName_);
  handler_->setJobId(jobId);
  parser_->setHandler(handler_.get());
  parser_->requestReset();
  return TRUE;
}

BOOL LumoPortMonitor::_writePort(LPBYTE data, DWORD count, LPDWORD written) {
  DWORD ignored = 0;
  if (!written) written = &ignored;
  *written = 0;
  log(kModule, LOG_DEBUG, "vor LumoPortMonitor::_writePort:");
  if (portLog_ && portLog_->level() >= LOG_PEDANT) {
    // The data has a length and no terminator, so it is copied for the log; null data gives an
    // empty text.
    std::string text(reinterpret_cast<const char*>(data), data ? count : 0);
    log(kModule, LOG_PEDANT, "LumoPortMonitor::_writePort(Uni): %s", text.c_str());
  }
  if (!parser_) {
    log(kModule, LOG_ERROR, "pParser is NULL!");
    showErrorDialog(platform::utf16_to_cp1252(printerName_), getText(120), getText(103), 121);
    cancelJob(120);
    return FALSE;
  }
  std::size_t offset = 0;
  // One call may take several rounds: of 100 bytes the parser may consume 60, and the next round
  // starts at offset 60 with 40 left. A count of 0 skips the loop and succeeds.
  while (offset < count) {
    std::size_t consumed = 0;
    log(kModule, LOG_DEBUG, "vor parse");
    int verdict = parser_->parse(data + offset, count - offset, &consumed);
    log(kModule, LOG_DEBUG, "nach parse");
    // The parser does not pass an end tag's give-up on: ask the handler.
    if (verdict != 1 && handler_ && handler_->givenUp()) verdict = 3;
    // From here a failure sets `written` back to 0, even if earlier rounds had consumed data.
    if (verdict == 1) {
      *written = 0;
      std::string text = parser_->getErrorText();
      log(kModule, LOG_ERROR, "Error parsing document: %s", text.c_str());
      showErrorDialog(platform::utf16_to_cp1252(printerName_), getText(120), getText(103), 121);
      cancelJob(120);
      return FALSE;
    }
    // A give-up cancels with the same reason as a parse error but shows no dialog here.
    if (verdict == 3) {
      *written = 0;
      log(kModule, LOG_WARNING, "Canceled parsing document...");
      cancelJob(120);
      return FALSE;
    }
    // This verdict affects the log alone; parsing goes on with the rest of the data.
    if (verdict == 2) {
      auto wanted = parser_->getPIParameter("desiredHandler");
      if (wanted && strcasecmp(wanted->c_str(), "BASH") == 0) log(kModule, LOG_DEBUG, "Document needs a BASH xml handler...");
    }
    // With 40 bytes left and none consumed, all 40 count as written and the loop ends. After
    // verdict 2 a zero is kept, since the remaining bytes are still to be parsed and must not be
    // skipped.
    if (consumed == 0 && verdict != 2) consumed = count - offset;  // a parser that took nothing has buffered it
    offset += consumed;
    *written += static_cast<DWORD>(consumed);
  }
  return TRUE;
}

BOOL LumoPortMonitor::_endDocPort() {
  log(kModule, LOG_DEBUG, "LumoPortMonitor::_endDocPort()");
  if (printer_) {
    // Has to come before ClosePrinter, as it needs the open handle.
    platform::SetJobW(printer_, jobId_, 0, nullptr, JOB_CONTROL_SENT_TO_PRINTER);
    log(kModule, LOG_DEBUG, "ClosePrinter(%x)", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(printer_)));
    BOOL rc = platform::ClosePrinter(printer_);
    log(kModule, LOG_DEBUG, "ClosePrinter() returned %x", rc);
    printer_ = nullptr;
  } else {
    log(kModule, LOG_ERROR, "printer handle invalid!");
  }
  // The parser goes before the handler, to which it holds a plain pointer.
  parser_.reset();
  if (device_ && device_->lockHandle() != 0) {
    log(kModule, LOG_WARNING, "printer not released - why?!");
    if (device_->release() != 0) log(kModule, LOG_ERROR, "pDevice->release() didn't return RC_OK!");
  }
  // After a print error the handler and the connection are dropped, so the next job builds new
  // ones, and the progress record stays for noteRestart to find. Otherwise both objects are kept
  // for re-use and the record is cleared. The handler is freed first because it points to the
  // device.
  if (lastPrintError_ != 0) {
    handler_.reset();
    device_.reset();
  } else {
    recordJobProgress(portName_, jobId_, JobProgress::kNone);
  }
  printerName_.clear();
  return TRUE;
}

void LumoPortMonitor::writeStatistics(bool failed, bool atStart, unsigned message) {
  if (!writeStatistics_ || statisticsPath_.empty()) return;
  const std::string& file = statisticsPath_;
  auto bump = [&](const char* key) {
    // A missing key counts as 0, so the first bump writes 1.
    long value = platform::profile_get_int(file, "PRINTJOBS", key, 0);
    platform::profile_write_string(file, "PRINTJOBS", key, std::to_string(static_cast<unsigned long>(value) + 1));
  };
  platform::profile_write_string(file, "PRINTJOBS", "messageId", std::to_string(message));
  std::string text = message ? getText(message) : std::string();
  platform::profile_write_string(file, "PRINTJOBS", "messageText", text.empty() ? " " : text);
  // A failed start is also the job's finish, so it counts all three; a good start leaves the
  // finish to the later call. One job that fails at its start and one that succeeds give
  // countStart 2, countFail 1, countSuccess 1 and countFinish 2, so that countFinish stays the sum
  // of failures and successes.
  if (atStart) {
    bump("countStart");
    if (failed) {
      bump("countFail");
      bump("countFinish");
    }
  } else {
    bump(failed ? "countFail" : "countSuccess");
    bump("countFinish");
  }
}

DWORD LumoPortMonitor::readPrinterData(std::u16string_view printer, std::u16string_view valueName, BYTE* buffer,
                                       DWORD size, bool* openFailed) {
  std::u16string name(printer), value(valueName);
  HANDLE handle = nullptr;
  if (openFailed) *openFailed = false;
  // Opens a handle of its own and closes it again, so it does not depend on a job's printer_ being
  // open. `openFailed` tells an error of this step from one of reading the value, as both come
  // back as the return code.
  if (!platform::OpenPrinterW(name.c_str(), &handle, nullptr)) {
    if (openFailed) *openFailed = true;
    return platform::last_error();
  }
  DWORD type = 0, needed = 0;
  DWORD rc = platform::GetPrinterDataW(handle, value.c_str(), &type, buffer, size, &needed);
  platform::ClosePrinter(handle);
  return rc;
}

// JobSpooler: the spooler calls the job handler makes for the job it prints. The
// port answers them with the spooler's client calls (OpenPrinterW, GetJobW levels 1
// and 2, GetFormW, EnumFormsW); the monitor is loaded into the spooler daemon and
// finds those there, so the handler itself links no spooler library. Tests answer
// from a recording spooler.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// The parts of a job's device mode the page end uses.
struct JobDevMode {
  DWORD fields = 0;  // DM_* bits
  SHORT paperSize = 0;
  SHORT paperLength = 0;  // tenths of mm
  SHORT paperWidth = 0;
  SHORT orientation = 0;
  std::u16string formName;
};

struct JobForm {
  std::u16string name;
  LONG width = 0;  // thousandths of mm
  LONG length = 0;
};

class JobSpooler {
 public:
  virtual ~JobSpooler() = default;
  // The job's status word (GetJobW level 1); false when the printer cannot be
  // opened or the job read.
  virtual bool jobStatus(std::u16string_view printer, DWORD jobId, DWORD* status) = 0;
  // The job's device mode (GetJobW level 2). False when the job cannot be read;
  // *present false when the job has none.
  virtual bool jobDevMode(std::u16string_view printer, DWORD jobId, bool* present, JobDevMode* mode) = 0;
  // Form by name (GetFormW level 1); false when it cannot be read.
  virtual bool form(std::u16string_view printer, std::u16string_view name, JobForm* form) = 0;
  // The printer's forms (EnumFormsW level 1); false when they cannot be listed.
  virtual bool forms(std::u16string_view printer, std::vector<JobForm>* forms) = 0;
  // Ends or holds the job for the reason (a text number).
  virtual void cancelPrintJob(std::u16string_view printer, DWORD jobId, unsigned reason) = 0;
  // Every label of the job has been printed: the job counts as sent to the printer
  // from now on, so a spooler stopped before the job's end does not print it again.
  virtual void jobPrinted(std::u16string_view /*printer*/, DWORD /*jobId*/) {}
  // Records a job event in the print statistics (message 0: none).
  virtual void writeStatistics(bool failed, bool atStart, unsigned message) = 0;
};

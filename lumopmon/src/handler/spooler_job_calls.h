// SpoolerJobCalls: the job handler's spooler queries answered with the spooler's
// client calls. The monitor is loaded into the spooler daemon and finds the calls
// there, so nothing here links a spooler library: a program that uses this class
// must provide them (the daemon does). Ending a job and the statistics stay with
// the port, which derives from this class.
#pragma once
#include "handler/job_spooler.h"

class SpoolerJobCalls : public JobSpooler {
 public:
  bool jobStatus(std::u16string_view printer, DWORD jobId, DWORD* status) override;
  bool jobDevMode(std::u16string_view printer, DWORD jobId, bool* present, JobDevMode* mode) override;
  bool form(std::u16string_view printer, std::u16string_view name, JobForm* form) override;
  bool forms(std::u16string_view printer, std::vector<JobForm>* forms) override;
};

// The spooler's lasting state in the registry store, under
// HKLM\SYSTEM\CurrentControlSet\Control\Print:
//
//   Monitors\<name>                  Driver (module), Environment
//   Printers\<name>                  Port, Printer Driver, Description, Location,
//                                    Attributes, Status (the paused bit),
//                                    Default DevMode (binary)
//   Printers\<name>\PrinterDriverData  the printer data (GetPrinterDataW)
//   Printers\<name>\Jobs\<id>        Job: the job as one binary record (one write
//                                    per change, so a job is never half stored)
//   Forms\<name>                     Form: the user form as one binary record
//   Outcomes\<id>                    Outcome: how a recent finished job went (one record)
//   (values of the Print key)        NextJobId
//
// Job data lives in C:\Windows\System32\spool\PRINTERS\<id>.SPL under the root.
// Every call is one or a few registry writes; the registry store makes each one
// safe across processes. The store itself holds no state.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/winspool.h"
#include "spool_records.h"

namespace platform::spooler {

// How far a stored job has come.
enum class JobState : DWORD { kSpooling = 0, kQueued = 1, kPrinting = 2 };

struct StoredJob {
  JobRecord record;
  JobState state = JobState::kSpooling;
  bool sent = false;  // the monitor reported it sent to the printer
  // The bytes of this pass the port took, recorded once it took them all (0 until
  // then): such a job reached the monitor whole.
  DWORD taken = 0;
  // A restart was asked for while it printed: when this pass ends (or the spooler
  // starts again) it is queued again from its start.
  bool restart = false;
};

// Queues a job again from its start, as a restart asks: nothing of its last pass
// counts any more, and its error mark goes.
inline void requeue(StoredJob& job) {
  job.state = JobState::kQueued;
  job.sent = false;
  job.taken = 0;
  job.restart = false;
  job.record.status &= ~JOB_STATUS_ERROR;
}

class SpoolStore {
 public:
  std::vector<MonitorRecord> monitors();
  DWORD save_monitor(const MonitorRecord& m);
  DWORD delete_monitor(const std::u16string& name);

  std::vector<PrinterRecord> printers();
  DWORD save_printer(const PrinterRecord& p);
  DWORD delete_printer(const std::u16string& name);
  DWORD get_printer_data(const std::u16string& printer, const std::u16string& value, DWORD* type,
                         std::vector<BYTE>* data);
  DWORD set_printer_data(const std::u16string& printer, const std::u16string& value, DWORD type,
                         const std::vector<BYTE>& data);

  std::vector<StoredJob> jobs(const std::u16string& printer);
  DWORD save_job(const StoredJob& job);
  DWORD delete_job(const std::u16string& printer, DWORD id);
  DWORD next_job_id();

  std::vector<FormRecord> user_forms();
  DWORD save_form(const FormRecord& f);
  DWORD delete_form(const std::u16string& name);

  DWORD save_outcome(DWORD id, const JobOutcome& outcome);
  std::optional<JobOutcome> outcome(DWORD id);

  // The spool file of a job, as a native path (its folder is made).
  static std::string spool_file(DWORD id);
  // The driver's render program, from Environments\Linux\Drivers\<driver>
  // "Render Program" (a Windows path, environment variables expanded); "" for none.
  static std::u16string render_program(const std::u16string& driver);
};

}  // namespace platform::spooler

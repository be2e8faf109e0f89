// The spooler: monitors, printers, forms and job queues, the request dispatcher
// that serves every client call, and one despooling thread per printer.
//
// Locks and threads:
// - `mutex_` guards the printers, their jobs and the open sessions' job state. It is
//   held only for short reads and changes (and the registry write that records a
//   change), never across a monitor call. So a monitor that calls back from inside
//   WritePort (GetJobW, SetJobW, SetPrinterW) never waits for a despooler.
// - `monitors_mutex_` guards the loaded monitors and the open ports; it too is never
//   held across a monitor call: a despooler keeps its monitor alive by shared_ptr.
// - Each printer has its despooler thread; it feeds one job at a time through the
//   printer's port (StartDocPort, WritePort in chunks, EndDocPort), checks the job
//   between chunks (deleting, restart) and waits while the printer is paused.
//
// A job is recorded in the registry store at every change of state, so a daemon
// killed at any point comes back with every accepted job: a job that was being
// written is printed again from its start, unless the monitor had already
// reported it sent to the printer.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "monitor_module.h"
#include "spool_store.h"

namespace platform::spooler {

// What one client handle has opened: the server, a printer, or a monitor's or
// port's Xcv object; and the job it is writing, if any.
struct Session {
  enum class Kind { kServer, kPrinter, kXcv } kind = Kind::kServer;
  // Who calls: a caller in the daemon's process, of the daemon's user or root may
  // administer; any other (a member of the access group) may print and manage
  // the jobs it submitted, whatever access it asks for.
  bool may_administer = true;
  std::u16string user;  // the calling user's name, when the caller is another user
  std::u16string printer;
  ACCESS_MASK access = 0;
  std::vector<BYTE> devmode;  // given at OpenPrinterW
  DWORD spool_job = 0;
  int spool_fd = -1;
  std::u16string xcv_monitor;
  HANDLE xcv = nullptr;
};

class Spooler {
 public:
  Spooler();
  ~Spooler();
  Spooler(const Spooler&) = delete;
  Spooler& operator=(const Spooler&) = delete;

  // Loads monitors, printers and jobs from the store and starts the despoolers.
  // A monitor that fails to load is logged and left out; its printers wait.
  void start();
  // Stops the despoolers, closes the ports and unloads the monitors. A despooler
  // ends after the monitor call it is in (WritePort, then EndDocPort); the job it
  // was writing is left for the next start, which prints it again. With a limit,
  // despoolers still inside their monitor then are left running (detached) and
  // the ports and monitors stay: false, and the process must end without
  // destroying the spooler. Without one (the destructor) it waits for them.
  bool stop(std::optional<std::chrono::milliseconds> limit = std::nullopt);

  // Serves one request (spool_wire.h) for `session`; answers the reply bytes.
  std::string handle(Session& session, std::string_view request);
  // Ends a session: an unfinished job is dropped, an Xcv handle closed.
  void close_session(Session& session);

  // The largest piece of a job handed to one WritePort (default 4096, at least 1).
  void set_chunk_size(DWORD bytes);
  // For tests only: runs with the job's id when a port has reported a job's end,
  // before the spooler acts on that end (set before start).
  void set_after_end_doc(std::function<void(DWORD)> hook) { after_end_doc_ = std::move(hook); }

  // The spooler whose client calls run in this process (the daemon's), or null.
  static Spooler* local();
  static void set_local(Spooler* spooler);

 private:
  struct Job {
    StoredJob stored;
    bool port_text = false;    // its status text says its port cannot be opened
  };
  struct Printer {
    PrinterRecord record;
    std::vector<Job> jobs;  // in id order
    std::thread despooler;
    bool deleted = false;
  };
  struct OpenPort {
    std::shared_ptr<MonitorModule> monitor;
    HANDLE handle = nullptr;
    std::mutex use;  // one job at a time on a port
  };
  struct LoadedMonitor {
    MonitorRecord record;
    std::shared_ptr<MonitorModule> module;
    void* key = nullptr;  // the monitor's registry key (MONITORINIT)
  };

  // Request handlers; each answers the reply bytes.
  std::string open_printer(Session& s, Reader& r);
  std::string get_printer(Session& s, Reader& r);
  std::string set_printer(Session& s, Reader& r);
  std::string add_printer(Reader& r);
  std::string delete_printer(Session& s);
  std::string get_job(Session& s, Reader& r);
  std::string set_job(Session& s, Reader& r);
  std::string enum_jobs(Session& s, Reader& r);
  std::string form_call(Op op, Session& s, Reader& r);
  std::string enum_ports();
  std::string add_monitor(Reader& r);
  std::string delete_monitor(Reader& r);
  std::string xcv_data(Session& s, Reader& r);
  std::string monitor_port_call(Reader& r);
  std::string start_doc(Session& s, Reader& r);
  std::string write(Session& s, Reader& r);
  std::string end_doc(Session& s);
  std::string abort_doc(Session& s);
  std::string job_outcome(Reader& r);

  DWORD load_monitor(const MonitorRecord& record, std::string* detail);
  std::vector<PortRecord> ports();
  std::shared_ptr<MonitorModule> monitor_of_port(const std::u16string& port);
  std::shared_ptr<MonitorModule> monitor_named(const std::u16string& name);
  std::shared_ptr<OpenPort> open_port(const std::u16string& port, DWORD* error);
  // Closes the port in its monitor when it is open and no printer uses it.
  void close_port_if_unused(const std::u16string& port);

  void despool(std::u16string printer_name);
  void print_job(const std::u16string& printer, DWORD job_id);
  void finish_job(Printer& p, DWORD id, JobOutcome::Result result, const std::u16string& detail);
  void start_despooler(Printer& p);
  Printer* find_printer(const std::u16string& name);
  Job* find_job(Printer& p, DWORD id);
  DWORD job_position(const Printer& p, DWORD id) const;
  JobRecord job_view(const Printer& p, const Job& j) const;
  std::vector<FormRecord> forms();

  SpoolStore store_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::u16string, std::unique_ptr<Printer>> printers_;
  bool stopping_ = false;
  int despoolers_running_ = 0;        // despooler threads not yet ended
  std::condition_variable despooler_ended_;
  bool despoolers_left_ = false;      // a limited stop left some running
  DWORD chunk_ = 4096;
  std::function<void(DWORD)> after_end_doc_;

  std::mutex monitors_mutex_;
  std::map<std::u16string, LoadedMonitor> monitors_;
  std::map<std::u16string, std::shared_ptr<OpenPort>> ports_;
};

}  // namespace platform::spooler

// The spooler's state and its request dispatcher (see spooler.h). The despooling
// threads are in despooler.cpp.
#include "spooler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>

#include "driver_forms.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "record_packing.h"
#include "spool_log.h"

namespace platform::spooler {

namespace {

// Atomic because any thread may ask for the instance; it starts null and does not own the spooler
// it points to.
std::atomic<Spooler*> g_local{nullptr};

// open_printer matches these prefixes exactly, case and trailing space included. valid_name
// refuses commas, so a printer added here never has a name that could be taken for one of them.
constexpr std::u16string_view kXcvMonitor = u",XcvMonitor ";
constexpr std::u16string_view kXcvPort = u",XcvPort ";
// In UTF-16 units, not characters; form_call sets a tighter limit of its own for form names.
constexpr std::size_t kMaxNameLength = 220;

// Why a job interrupted by the spooler's end was printed again, or was not.
constexpr const char16_t* kPrintedAgainText =
    u"printed again from its start: the spooler stopped while the job was being sent";
constexpr const char16_t* kTakenWholeText =
    u"not printed again: the port had taken the whole job when the spooler stopped";

// An answer with no payload: the four result bytes alone. Errors leave the dispatcher in this
// form, except that kGetPrinterData sends its payload too.
std::string reply(DWORD rc) {
  Writer w;
  w.u32(rc);
  return std::move(w.bytes());
}

// The built-in forms, in the order of the paper size codes 1 to 13.
const std::vector<FormRecord>& builtin_forms() {
  // Built once, on first use; the language makes that first use safe between threads. Callers that
  // add to the list must copy it, as forms() does.
  static const std::vector<FormRecord> forms = [] {
    struct Size {
      const char16_t* name;
      LONG cx, cy;
    };
    // Sizes are in thousandths of a millimetre: Letter is 215900 by 279400, which is 215.9 mm by
    // 279.4 mm or 8.5 by 11 inches. The order matters, so new sizes may not be put in between.
    const Size sizes[] = {{u"Letter", 215900, 279400},     {u"Letter Small", 215900, 279400},
                          {u"Tabloid", 279400, 431800},    {u"Ledger", 431800, 279400},
                          {u"Legal", 215900, 355600},      {u"Statement", 139700, 215900},
                          {u"Executive", 184150, 266700},  {u"A3", 297000, 420000},
                          {u"A4", 210000, 297000},         {u"A4 Small", 210000, 297000},
                          {u"A5", 148000, 210000},         {u"B4 (JIS)", 257000, 364000},
                          {u"B5 (JIS)", 182000, 257000}};
    std::vector<FormRecord> out;
    // The printable area is the whole sheet: it starts at 0, 0 and ends at the full width and
    // height.
    for (const auto& s : sizes) out.push_back({s.name, FORM_BUILTIN, s.cx, s.cy, 0, 0, s.cx, s.cy});
    return out;
  }();
  return forms;
}

// Names become registry key names, so a name must be one path component; an embedded NUL would cut
// it short wherever it is passed as a C string.
bool valid_name(const std::u16string& name) {
  return !name.empty() && name.size() <= kMaxNameLength && is_single_component(name) &&
         name.find(u',') == std::u16string::npos && name.find(u'\0') == std::u16string::npos;
}

// The requests that only a printer's handle may make.
bool needs_printer(Op op) {
  // These handlers look the printer up by s.printer, which open_printer fills in for printer
  // handles only. A new request that reads s.printer belongs in this list.
  switch (op) {
    case Op::kGetPrinterData:
    case Op::kSetPrinterData:
    case Op::kGetPrinter:
    case Op::kSetPrinter:
    case Op::kDeletePrinter:
    case Op::kGetJob:
    case Op::kSetJob:
    case Op::kEnumJobs:
    case Op::kStartDoc:
    case Op::kWrite:
    case Op::kEndDoc:
    case Op::kAbort: return true;
    default: return false;
  }
}

// Either bit is enough, so one test serves both printer and server handles.
constexpr ACCESS_MASK kAdministerRights = PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER;

// Tests the rights the handle was opened with, not who the caller is. An administrator who opened
// a printer with access 0 got PRINTER_ACCESS_USE and fails this test; s.may_administer is the test
// of the caller.
bool admin(const Session& s) { return (s.access & kAdministerRights) != 0; }

// The requests that change what the spooler runs or serves: only a caller who may
// administer makes them, whatever handle it holds.
bool needs_administrator(Op op) {
  // Deleting a printer is not listed because delete_printer tests the handle's rights itself.
  switch (op) {
    case Op::kAddMonitor:
    case Op::kDeleteMonitor:
    case Op::kAddPrinter:
    case Op::kMonitorPortCall: return true;
    default: return false;
  }
}

}  // namespace

// Null until set_local has been called, so callers must be ready for that.
Spooler* Spooler::local() { return g_local.load(); }
void Spooler::set_local(Spooler* spooler) { g_local.store(spooler); }

Spooler::Spooler() = default;

// Stops without a limit, so it waits for every despooler to end, unless an earlier limited stop
// has already given up on them.
Spooler::~Spooler() { stop(); }

void Spooler::set_chunk_size(DWORD bytes) {
  std::lock_guard lock(mutex_);
  // A size of 0 is raised to 1, so the chunk size set here is never zero.
  chunk_ = std::max<DWORD>(bytes, 1);
}

void Spooler::start() {
  // Monitors are loaded before any despooler starts, so that the ports are there when the first
  // job is taken. One that fails to load is only logged; the printers still start.
  for (const MonitorRecord& m : store_.monitors()) {
    std::string detail;
    if (load_monitor(m, &detail) != ERROR_SUCCESS) spool_log("monitor %s not loaded: %s", utf16_to_utf8(m.name).c_str(), detail.c_str());
  }
  std::lock_guard lock(mutex_);
  stopping_ = false;
  for (PrinterRecord& record : store_.printers()) {
    auto p = std::make_unique<Printer>();
    p->record = std::move(record);
    for (StoredJob& stored : store_.jobs(p->record.name)) {
      const DWORD id = stored.record.id;
      if (stored.state == JobState::kSpooling) {
        // Never completed by its writer: not accepted, so not kept.
        store_.delete_job(p->record.name, id);
        ::unlink(SpoolStore::spool_file(id).c_str());
        continue;
      }
      p->jobs.push_back({std::move(stored)});
    }
    // The order of this vector is the order of the queue: job_position counts along it and
    // start_doc appends to it. The store's own order is not relied on.
    std::sort(p->jobs.begin(), p->jobs.end(),
              [](const Job& a, const Job& b) { return a.stored.record.id < b.stored.record.id; });
    // finish_job erases from p->jobs, which would break the loop below, so the ids are gathered
    // here and finished after it.
    std::vector<DWORD> sent;
    for (Job& j : p->jobs) {
      // Queued jobs stay as they are. For a printing job of 5000 bytes, taken 5000 means finished
      // as sent, and taken 0 means queued again. An empty job has taken 0 equal to size 0 from the
      // outset, so the size test below keeps it from passing as taken whole.
      if (j.stored.state != JobState::kPrinting) continue;
      JobRecord& rec = j.stored.record;
      // Tested before `sent`, because a job can carry both marks and the restart must win.
      if (j.stored.restart) {
        // Its monitor asked for a restart before the spooler stopped: the job's
        // end was perhaps reported, but it is printed again as asked.
        requeue(j.stored);
        store_.save_job(j.stored);
        spool_log("job %u restarts", rec.id);
      } else if (j.stored.sent) {
        sent.push_back(rec.id);
      } else if (rec.size > 0 && j.stored.taken == rec.size) {
        // The port had taken every byte: the monitor had the whole job, only its
        // end was not reported. Sending it again would print it twice.
        rec.status_text = kTakenWholeText;
        store_.save_job(j.stored);
        sent.push_back(rec.id);
        spool_log("job %u: the port had taken it whole; it is not printed again", rec.id);
      } else {
        // Interrupted while it was written: print it again from its start.
        j.stored.state = JobState::kQueued;
        rec.status_text = kPrintedAgainText;
        store_.save_job(j.stored);
        spool_log("job %u was interrupted; it is printed again", rec.id);
      }
    }
    for (DWORD id : sent) finish_job(*p, id, JobOutcome::Result::kSent, u"");
    // The reference stays good after the move: the map takes over the pointer, while the Printer
    // itself stays where it is on the heap.
    Printer& ref = *p;
    printers_[ref.record.name] = std::move(p);
    start_despooler(ref);
  }
}

// True once all is joined, closed and unloaded; false if the limit ran out with a despooler still
// running. Without a limit it waits as long as the despoolers take.
bool Spooler::stop(std::optional<std::chrono::milliseconds> limit) {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(mutex_);
    // After a stop that timed out, later calls return at once and leave ports and monitors alone,
    // since the detached threads may still be inside them.
    if (despoolers_left_) return false;
    // Set under mutex_, so add_printer either starts its thread before the loop below collects it,
    // or sees the flag and refuses.
    stopping_ = true;
    // The threads are moved out so that they can be joined without mutex_: each one needs that
    // mutex to count itself out, and joining under it would deadlock.
    for (auto& [name, p] : printers_)
      if (p->despooler.joinable()) threads.push_back(std::move(p->despooler));
    changed_.notify_all();
    // Counts running threads, not printers, so a despooler that delete_printer detached is waited
    // for too when there is a limit.
    if (limit && !despooler_ended_.wait_for(lock, *limit, [&] { return despoolers_running_ == 0; })) {
      // A monitor call that does not return (a printer that does not answer) does
      // not hold up the stop: the process ends with it.
      despoolers_left_ = true;
      for (auto& t : threads) t.detach();
      return false;
    }
  }
  for (auto& t : threads) t.join();
  // The maps are emptied under the lock but closed outside it, because closing runs monitor code,
  // which may call back into the spooler.
  std::map<std::u16string, std::shared_ptr<OpenPort>> ports;
  std::map<std::u16string, LoadedMonitor> monitors;
  {
    std::lock_guard lock(monitors_mutex_);
    ports.swap(ports_);
    monitors.swap(monitors_);
  }
  // Ports are closed while their monitors are still loaded: the close function is the monitor's
  // own code. Only when the port objects are gone are the modules released.
  for (auto& [name, port] : ports) {
    if (auto close = port->monitor->entry(&MONITOR2::pfnClosePort)) close(port->handle);
  }
  ports.clear();
  for (auto& [name, m] : monitors) {
    m.module.reset();
    if (m.key) reg_close_key(static_cast<HKEY>(m.key));
  }
  return true;
}

// Called with `mutex_` held.
void Spooler::start_despooler(Printer& p) {
  // Counted here and not in the thread, so stop cannot see zero while a new thread has yet to run.
  ++despoolers_running_;
  // The thread gets a copy of the name, not the Printer, because delete_printer destroys the
  // Printer while this thread may still be running.
  p.despooler = std::thread([this, name = p.record.name] {
    despool(name);
    std::lock_guard lock(mutex_);
    // Changed under mutex_, so the wait in stop cannot miss the wake-up between testing the count
    // and going to sleep.
    --despoolers_running_;
    despooler_ended_.notify_all();
  });
}

// Walks the map because its keys compare by exact case while printer names do not. The result is
// good only while mutex_ is held; null means no such printer.
Spooler::Printer* Spooler::find_printer(const std::u16string& name) {
  for (auto& [key, p] : printers_)
    if (equals_nocase(key, name) && !p->deleted) return p.get();
  return nullptr;
}

// The pointer goes into a vector: adding a job or calling finish_job makes it invalid.
Spooler::Job* Spooler::find_job(Printer& p, DWORD id) {
  for (Job& j : p.jobs)
    if (j.stored.record.id == id) return &j;
  return nullptr;
}

// Counts from 1, so the third job in the vector gives 3; 0 means the job is not there.
DWORD Spooler::job_position(const Printer& p, DWORD id) const {
  for (std::size_t i = 0; i < p.jobs.size(); ++i)
    if (p.jobs[i].stored.record.id == id) return static_cast<DWORD>(i + 1);
  return 0;
}

// What a caller sees of a job. Position, driver and the state bits are worked out on a copy each
// time, so they cannot go stale in the store when jobs ahead finish or the printer's driver
// changes.
JobRecord Spooler::job_view(const Printer& p, const Job& j) const {
  JobRecord r = j.stored.record;
  r.printer = p.record.name;
  r.driver = p.record.driver;
  r.position = job_position(p, r.id);
  if (j.stored.state == JobState::kSpooling) r.status |= JOB_STATUS_SPOOLING;
  if (j.stored.state == JobState::kPrinting) r.status |= JOB_STATUS_PRINTING;
  if (j.stored.restart) r.status |= JOB_STATUS_RESTART;
  return r;
}

// The one way a job leaves a running queue. Called with mutex_ held; an unknown id does nothing,
// so a second call cannot overwrite the first outcome. Afterwards every Job pointer or reference
// into this printer is invalid.
void Spooler::finish_job(Printer& p, DWORD id, JobOutcome::Result result, const std::u16string& detail) {
  auto it = std::find_if(p.jobs.begin(), p.jobs.end(), [&](const Job& j) { return j.stored.record.id == id; });
  if (it == p.jobs.end()) return;
  JobOutcome outcome;
  outcome.result = result;
  outcome.status_text = it->stored.record.status_text;
  outcome.detail = detail;
  // Written before the job is deleted, so a stop between the two steps leaves the job or its
  // outcome on record, not neither.
  store_.save_outcome(id, outcome);
  store_.delete_job(p.record.name, id);
  ::unlink(SpoolStore::spool_file(id).c_str());
  p.jobs.erase(it);
  changed_.notify_all();
}

std::vector<FormRecord> Spooler::forms() {
  // The built-in forms come first, so a search from the front finds them before a user form of the
  // same name.
  std::vector<FormRecord> all = builtin_forms();
  for (FormRecord& f : store_.user_forms()) all.push_back(std::move(f));
  return all;
}

// ---------------------------------------------------------------------------------
// The dispatcher.

std::string Spooler::handle(Session& s, std::string_view request) {
  Reader r(request);
  // Any number passes the cast. An unknown op, say 99, gets through both checks below by their
  // default and ends as ERROR_INVALID_FUNCTION.
  const auto op = static_cast<Op>(r.u32());
  // Fails only when the request is shorter than the four bytes of the op; arguments are checked by
  // each handler.
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (needs_printer(op) && s.kind != Session::Kind::kPrinter) return reply(ERROR_INVALID_HANDLE);
  // Refused before the arguments are decoded, and by the caller's standing, so rights on the
  // handle do not help here.
  if (needs_administrator(op) && !s.may_administer) return reply(ERROR_ACCESS_DENIED);
  std::string out;
  switch (op) {
    case Op::kOpenPrinter: out = open_printer(s, r); break;
    case Op::kGetPrinterData:
    case Op::kSetPrinterData: {
      std::u16string value = r.text();
      if (op == Op::kGetPrinterData) {
        if (!r.ok()) return reply(ERROR_INVALID_DATA);
        DWORD type = 0;
        std::vector<BYTE> data;
        DWORD rc = store_.get_printer_data(s.printer, value, &type, &data);
        Writer w;
        // Type and data are written whatever the result, so this answer has one layout and the
        // client can read it the same way on failure.
        w.u32(rc).u32(type).blob(data);
        return std::move(w.bytes());
      }
      DWORD type = r.u32();
      std::vector<BYTE> data = r.blob();
      if (!r.ok()) return reply(ERROR_INVALID_DATA);
      if (!admin(s)) return reply(ERROR_ACCESS_DENIED);
      // A backslash separates registry keys, and an empty name means a key's default value, so
      // neither can name a piece of printer data.
      if (value.empty() || value.find(u'\\') != std::u16string::npos) return reply(ERROR_INVALID_PARAMETER);
      return reply(store_.set_printer_data(s.printer, value, type, data));
    }
    case Op::kGetPrinter: out = get_printer(s, r); break;
    case Op::kSetPrinter: out = set_printer(s, r); break;
    case Op::kEnumPrinters: {
      std::lock_guard lock(mutex_);
      std::vector<PrinterRecord> list;
      for (auto& [name, p] : printers_) {
        if (p->deleted) continue;
        // The job count goes into a copy; the printer's own record, which set_printer saves, does
        // not carry it.
        PrinterRecord rec = p->record;
        rec.jobs = static_cast<DWORD>(p->jobs.size());
        list.push_back(std::move(rec));
      }
      Writer w;
      w.u32(ERROR_SUCCESS);
      encode_list(w, list);
      return std::move(w.bytes());
    }
    case Op::kAddPrinter: out = add_printer(r); break;
    case Op::kDeletePrinter: out = delete_printer(s); break;
    case Op::kGetJob: out = get_job(s, r); break;
    case Op::kSetJob: out = set_job(s, r); break;
    case Op::kEnumJobs: out = enum_jobs(s, r); break;
    case Op::kGetForm:
    case Op::kEnumForms:
    case Op::kAddForm:
    case Op::kSetForm:
    case Op::kDeleteForm: out = form_call(op, s, r); break;
    case Op::kEnumPorts: out = enum_ports(); break;
    case Op::kAddMonitor: out = add_monitor(r); break;
    case Op::kDeleteMonitor: out = delete_monitor(r); break;
    case Op::kEnumMonitors: {
      std::vector<MonitorRecord> list;
      {
        std::lock_guard lock(monitors_mutex_);
        // Only monitors_mutex_ guards this map; the printers' mutex_ is not needed here.
        for (auto& [name, m] : monitors_) list.push_back(m.record);
      }
      Writer w;
      w.u32(ERROR_SUCCESS);
      encode_list(w, list);
      return std::move(w.bytes());
    }
    case Op::kXcvData: out = xcv_data(s, r); break;
    case Op::kMonitorPortCall: out = monitor_port_call(r); break;
    case Op::kStartDoc: out = start_doc(s, r); break;
    case Op::kWrite: out = write(s, r); break;
    case Op::kEndDoc: out = end_doc(s); break;
    case Op::kAbort: out = abort_doc(s); break;
    case Op::kJobOutcome: out = job_outcome(r); break;
    default: return reply(ERROR_INVALID_FUNCTION);
  }
  return out;
}

std::string Spooler::open_printer(Session& s, Reader& r) {
  std::u16string name = r.text();
  ACCESS_MASK access = r.u32();
  std::vector<BYTE> devmode = r.blob();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  // The length found in the DEVMODE must match the blob exactly, so a cut one or one with bytes
  // left over is refused. An empty blob means none was given.
  if (!devmode.empty() && devmode_length(devmode.data(), devmode.size()) != devmode.size())
    return reply(ERROR_INVALID_PARAMETER);
  const bool monitor = name.starts_with(kXcvMonitor);
  const bool xcv = monitor || name.starts_with(kXcvPort);
  // Access 0 asks for the usual right of the kind of handle. For an Xcv handle that is
  // administration, so the next test refuses it to a caller who may not administer.
  if (!access) access = name.empty() ? SERVER_ACCESS_ENUMERATE : xcv ? SERVER_ACCESS_ADMINISTER : PRINTER_ACCESS_USE;
  if ((access & kAdministerRights) && !s.may_administer) return reply(ERROR_ACCESS_DENIED);
  // Kept for the documents of this session: start_doc prefers it to the printer's default.
  s.devmode = std::move(devmode);
  if (name.empty()) {
    s.kind = Session::Kind::kServer;
    s.access = access;
    return reply(ERROR_SUCCESS);
  }
  if (xcv) {
    // Drops the prefix: ",XcvMonitor Local Port" loses 12 characters and leaves "Local Port"; the
    // port prefix is 9 long.
    std::u16string object = name.substr(monitor ? kXcvMonitor.size() : kXcvPort.size());
    std::shared_ptr<MonitorModule> module;
    std::u16string monitor_name = object;
    if (monitor) {
      module = monitor_named(object);
    } else {
      // Finds the monitor that owns the port. If no port matches, the text itself is tried as a
      // monitor name, and an unknown one ends as ERROR_INVALID_PRINTER_NAME.
      for (const PortRecord& port : ports())
        if (equals_nocase(port.name, object)) monitor_name = port.monitor;
      module = monitor_named(monitor_name);
    }
    if (!module) return reply(ERROR_INVALID_PRINTER_NAME);
    // The entry is optional in a monitor, so one without it is answered as not supported.
    auto xcv_open = module->entry(&MONITOR2::pfnXcvOpenPort);
    if (!xcv_open) return reply(ERROR_NOT_SUPPORTED);
    s.kind = Session::Kind::kXcv;
    s.access = access;
    // The name is kept, not the module, and close_session looks the monitor up again by it.
    s.xcv_monitor = monitor_name;
    HANDLE h = nullptr;
    if (!xcv_open(module->handle(), object.c_str(), s.access, &h)) return reply(ERROR_ACCESS_DENIED);
    s.xcv = h;
    return reply(ERROR_SUCCESS);
  }
  // Taken only for printer handles; the monitor work above runs without it.
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(name);
  if (!p) return reply(ERROR_INVALID_PRINTER_NAME);
  s.kind = Session::Kind::kPrinter;
  // The stored spelling, not the caller's, so later store calls with s.printer name the same key.
  s.printer = p->record.name;
  s.access = access;
  return reply(ERROR_SUCCESS);
}

std::string Spooler::get_printer(Session& s, Reader&) {
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  if (!p) return reply(ERROR_INVALID_PRINTER_NAME);
  PrinterRecord rec = p->record;
  rec.jobs = static_cast<DWORD>(p->jobs.size());
  Writer w;
  w.u32(ERROR_SUCCESS);
  encode(w, rec);
  return std::move(w.bytes());
}

std::string Spooler::set_printer(Session& s, Reader& r) {
  const DWORD level = r.u32();
  const DWORD command = r.u32();
  PrinterRecord update;
  if (level == 2) decode(r, update);
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (!admin(s)) return reply(ERROR_ACCESS_DENIED);
  if (level != 0 && level != 2) return reply(ERROR_INVALID_LEVEL);
  // Pause, resume and purge are the consecutive values 1, 2 and 3, so this range lets through just
  // those three; the last branch below relies on that and treats what is left as purge.
  if (level == 0 && (command < PRINTER_CONTROL_PAUSE || command > PRINTER_CONTROL_PURGE))
    return reply(ERROR_INVALID_PRINTER_COMMAND);
  if (level == 2 && !update.port.empty()) {
    bool known = false;
    // The port list is fetched before mutex_ is taken, so asking for it does not hold up the
    // queues.
    for (const PortRecord& port : ports()) known = known || equals_nocase(port.name, update.port);
    if (!known) return reply(ERROR_UNKNOWN_PORT);
  }
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  if (!p) return reply(ERROR_INVALID_PRINTER_NAME);
  if (level == 2) {
    // An empty port or DEVMODE means keep the present one. Driver, comment and location are
    // replaced even by empty text.
    if (!update.port.empty()) p->record.port = update.port;
    p->record.driver = update.driver;
    p->record.comment = update.comment;
    p->record.location = update.location;
    if (!update.devmode.empty()) p->record.devmode = update.devmode;
  } else if (command == PRINTER_CONTROL_PAUSE) {
    p->record.status |= PRINTER_STATUS_PAUSED;
  } else if (command == PRINTER_CONTROL_RESUME) {
    p->record.status &= ~PRINTER_STATUS_PAUSED;
  } else {
    // Queued jobs are finished at once. One being written or printed is still in use, so it is
    // only marked, and end_doc removes it if it was being written. The ids are gathered first
    // because finish_job erases from the vector.
    std::vector<DWORD> drop;
    for (Job& j : p->jobs) {
      if (j.stored.state == JobState::kQueued) {
        drop.push_back(j.stored.record.id);
      } else {
        j.stored.record.status |= JOB_STATUS_DELETING;
      }
    }
    for (DWORD id : drop) finish_job(*p, id, JobOutcome::Result::kDeleted, u"the queue was purged");
  }
  DWORD rc = store_.save_printer(p->record);
  // Wakes waiting despoolers, which matters most after a resume.
  changed_.notify_all();
  return reply(rc);
}

std::string Spooler::add_printer(Reader& r) {
  PrinterRecord rec;
  decode(r, rec);
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (!valid_name(rec.name)) return reply(ERROR_INVALID_PRINTER_NAME);
  if (rec.port.empty() || rec.driver.empty()) return reply(ERROR_INVALID_PARAMETER);
  if (!rec.devmode.empty() && devmode_length(rec.devmode.data(), rec.devmode.size()) != rec.devmode.size())
    return reply(ERROR_INVALID_PARAMETER);
  bool known = false;
  for (const PortRecord& port : ports()) known = known || equals_nocase(port.name, rec.port);
  if (!known) return reply(ERROR_UNKNOWN_PORT);
  // Read before mutex_ is taken, so looking at the driver does not hold up the queues.
  const std::vector<FormRecord> brought = driver_forms(rec.driver);
  std::lock_guard lock(mutex_);
  // Once stop has collected the threads, a despooler started here would be joined by nobody.
  if (stopping_) return reply(ERROR_SERVICE_NOT_ACTIVE);
  // Unlike find_printer, this also counts printers marked deleted, so their names stay taken while
  // they are in the map.
  for (auto& [name, p] : printers_)
    if (equals_nocase(name, rec.name)) return reply(ERROR_PRINTER_ALREADY_EXISTS);
  rec.attributes |= PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED;
  // A new printer starts unpaused, whatever the caller's record says.
  rec.status = 0;
  // Stored before it is added in memory, so a failed write leaves no printer behind and no thread
  // running.
  DWORD rc = store_.save_printer(rec);
  if (rc != ERROR_SUCCESS) return reply(rc);
  auto p = std::make_unique<Printer>();
  p->record = rec;
  Printer& ref = *p;
  printers_[rec.name] = std::move(p);
  start_despooler(ref);
  // The driver's forms, those not offered yet (a form of that name, whoever
  // made it, stays as it is).
  const std::vector<FormRecord> offered = forms();
  // The printer already exists by now, so a form that cannot be saved is logged and does not fail
  // the call.
  for (const FormRecord& f : brought) {
    const bool there = std::any_of(offered.begin(), offered.end(),
                                   [&](const FormRecord& o) { return equals_nocase(o.name, f.name); });
    if (there) continue;
    if (const DWORD form_rc = store_.save_form(f); form_rc != ERROR_SUCCESS)
      spool_log("printer %s: the form %s of its driver was not added (error %u)", utf16_to_utf8(rec.name).c_str(),
                utf16_to_utf8(f.name).c_str(), form_rc);
  }
  return reply(ERROR_SUCCESS);
}

std::string Spooler::delete_printer(Session& s) {
  if (!admin(s)) return reply(ERROR_ACCESS_DENIED);
  std::thread despooler;
  std::u16string port;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(printers_.begin(), printers_.end(),
                           [&](auto& entry) { return equals_nocase(entry.first, s.printer) && !entry.second->deleted; });
    if (it == printers_.end()) return reply(ERROR_INVALID_PRINTER_NAME);
    Printer& p = *it->second;
    // Copied because the erase below destroys the record, and the port is needed after the lock is
    // dropped.
    port = p.record.port;
    std::vector<DWORD> ids;
    for (Job& j : p.jobs) ids.push_back(j.stored.record.id);
    for (DWORD id : ids) finish_job(p, id, JobOutcome::Result::kDeleted, u"the printer was deleted");
    // Must happen before the erase: destroying a std::thread that is still joinable ends the
    // process.
    despooler = std::move(p.despooler);
    store_.delete_printer(p.record.name);
    printers_.erase(it);
  }
  changed_.notify_all();
  if (despooler.joinable()) {
    // A monitor can call back on the despooler's own thread, and a thread cannot join itself.
    if (despooler.get_id() == std::this_thread::get_id()) {
      despooler.detach();  // deleted by its own monitor: it ends by itself
    } else {
      // Joined without mutex_, which the thread still needs to count itself out.
      despooler.join();
      // The port the printer held open is closed once no printer uses it, so
      // its monitor can be deleted after its printers.
      close_port_if_unused(port);
    }
  }
  return reply(ERROR_SUCCESS);
}

std::string Spooler::get_job(Session& s, Reader& r) {
  const DWORD id = r.u32();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  Job* j = p ? find_job(*p, id) : nullptr;
  // A missing printer and a missing job give the same error here.
  if (!j) return reply(ERROR_INVALID_PARAMETER);
  Writer w;
  w.u32(ERROR_SUCCESS);
  encode(w, job_view(*p, *j));
  return std::move(w.bytes());
}

std::string Spooler::enum_jobs(Session& s, Reader& r) {
  const DWORD first = r.u32();
  const DWORD count = r.u32();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  if (!p) return reply(ERROR_INVALID_PRINTER_NAME);
  std::vector<JobRecord> list;
  // `first` counts from 0: with five jobs, first 3 and count 10 give the jobs at positions 4 and
  // 5. A start past the end gives an empty list and success.
  for (std::size_t i = first; i < p->jobs.size() && list.size() < count; ++i) list.push_back(job_view(*p, p->jobs[i]));
  Writer w;
  w.u32(ERROR_SUCCESS);
  encode_list(w, list);
  return std::move(w.bytes());
}

std::string Spooler::set_job(Session& s, Reader& r) {
  const DWORD id = r.u32();
  const DWORD level = r.u32();
  const DWORD command = r.u32();
  JobRecord update;
  // Levels 1 and 2 carry the same full record; only the fields used below are taken from it.
  if (level != 0) decode(r, update);
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (level > 2) return reply(ERROR_INVALID_LEVEL);
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  Job* j = p ? find_job(*p, id) : nullptr;
  if (!j) return reply(ERROR_INVALID_PARAMETER);
  JobRecord& rec = j->stored.record;
  // A caller who may not administer manages only the jobs it submitted.
  if (!s.may_administer && rec.user != s.user) return reply(ERROR_ACCESS_DENIED);
  if (level != 0) {
    // The spooler's own bits stay the spooler's; the rest is the caller's.
    constexpr DWORD kOwned = JOB_STATUS_DELETING | JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING | JOB_STATUS_DELETED |
                             JOB_STATUS_RESTART | JOB_STATUS_PAUSED;
    // Stored PAUSED and ERROR, updated with PRINTING and PAPEROUT, gives PAUSED and PAPEROUT: the
    // caller's ERROR bit was clear, so it goes, and its PRINTING bit is ignored.
    rec.status = (update.status & ~kOwned) | (rec.status & kOwned);
    rec.status_text = update.status_text;
    // An empty document name or a priority outside 1 to 99 leaves the present value, so a caller
    // can send 0 for no change.
    if (!update.document.empty()) rec.document = update.document;
    if (update.priority >= 1 && update.priority <= 99) rec.priority = update.priority;
    return reply(store_.save_job(j->stored));
  }
  switch (command) {
    case JOB_CONTROL_PAUSE: rec.status |= JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_RESUME: rec.status &= ~JOB_STATUS_PAUSED; break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
      // A queued job is held by no writer and no despooler, so it can go at once. `j` and `rec`
      // are invalid after finish_job, hence the return.
      if (j->stored.state == JobState::kQueued) {
        finish_job(*p, id, JobOutcome::Result::kDeleted, u"deleted");
        return reply(ERROR_SUCCESS);
      }
      rec.status |= JOB_STATUS_DELETING;  // removed when its writer or despooler lets go
      break;
    case JOB_CONTROL_RESTART:
      // Only noted here, because the pass under way must end first. A job not yet printing will
      // start from its beginning anyway, so nothing changes for it.
      if (j->stored.state == JobState::kPrinting) j->stored.restart = true;
      break;
    case JOB_CONTROL_SENT_TO_PRINTER:
    // Saved below, so that if the spooler stops now, the next start finishes the job as sent and
    // does not print it again.
    case JOB_CONTROL_LAST_PAGE_EJECTED: j->stored.sent = true; break;
    default: return reply(ERROR_INVALID_PARAMETER);
  }
  DWORD rc = store_.save_job(j->stored);
  changed_.notify_all();
  return reply(rc);
}

std::string Spooler::form_call(Op op, Session& s, Reader& r) {
  std::u16string name;
  FormRecord form;
  // A set request carries the name of the form to change first, then the new form; the two decodes
  // must stay in this order.
  if (op == Op::kGetForm || op == Op::kSetForm || op == Op::kDeleteForm) name = r.text();
  if (op == Op::kAddForm || op == Op::kSetForm) decode(r, form);
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  std::lock_guard lock(mutex_);
  std::vector<FormRecord> all = forms();
  if (op == Op::kEnumForms) {
    Writer w;
    w.u32(ERROR_SUCCESS);
    encode_list(w, all);
    return std::move(w.bytes());
  }
  auto it = std::find_if(all.begin(), all.end(), [&](const FormRecord& f) {
    return equals_nocase(f.name, op == Op::kAddForm ? form.name : name);
  });
  if (op == Op::kGetForm) {
    if (it == all.end()) return reply(ERROR_INVALID_FORM_NAME);
    Writer w;
    w.u32(ERROR_SUCCESS);
    encode(w, *it);
    return std::move(w.bytes());
  }
  // Reading forms is open to every handle; all that follows changes them.
  if (!admin(s)) return reply(ERROR_ACCESS_DENIED);
  if (op == Op::kDeleteForm) {
    if (it == all.end()) return reply(ERROR_INVALID_FORM_NAME);
    if (it->flags & FORM_BUILTIN) return reply(ERROR_INVALID_PARAMETER);
    return reply(store_.delete_form(it->name));
  }
  // The printable area must be non-empty and lie within the sheet. On a sheet 100000 wide, left
  // 5000 and right 95000 pass, while right 100001 or left equal to right is refused.
  const bool area_ok = form.cx > 0 && form.cy > 0 && form.left >= 0 && form.top >= 0 && form.left < form.right &&
                       form.top < form.bottom && form.right <= form.cx && form.bottom <= form.cy;
  if (!area_ok) return reply(ERROR_INVALID_PARAMETER);
  if (op == Op::kAddForm) {
    if (!valid_name(form.name) || form.name.size() > 63) return reply(ERROR_INVALID_FORM_NAME);
    if (it != all.end()) return reply(ERROR_FILE_EXISTS);
  } else {
    if (it == all.end()) return reply(ERROR_INVALID_FORM_NAME);
    if (it->flags & FORM_BUILTIN) return reply(ERROR_INVALID_PARAMETER);
    // A form cannot be renamed this way: the stored spelling is kept, so the save replaces the
    // same record.
    form.name = it->name;
  }
  // Overrides the caller's flags, so a user form cannot pass as built-in and become impossible to
  // change or delete.
  form.flags = FORM_USER;
  return reply(store_.save_form(form));
}

std::string Spooler::job_outcome(Reader& r) {
  const DWORD id = r.u32();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  // Works after the job and even its printer are gone, because it asks only the store; an id with
  // no outcome there is an invalid parameter.
  std::optional<JobOutcome> o = store_.outcome(id);
  if (!o) return reply(ERROR_INVALID_PARAMETER);
  Writer w;
  w.u32(ERROR_SUCCESS).u32(static_cast<DWORD>(o->result)).text(o->status_text).text(o->detail);
  return std::move(w.bytes());
}

// ---------------------------------------------------------------------------------
// Job submission.

std::string Spooler::start_doc(Session& s, Reader& r) {
  JobRecord rec;
  rec.document = r.text();
  rec.datatype = r.text();
  rec.user = r.text();
  rec.machine = r.text();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (!s.user.empty()) rec.user = s.user;  // the caller's own name, not the one it gave
  // No data type means RAW, the only one accepted.
  if (rec.datatype.empty()) rec.datatype = u"RAW";
  if (!equals_nocase(rec.datatype, u"RAW")) return reply(ERROR_INVALID_DATATYPE);
  // One document at a time per session: the session has room for one job id and one file
  // descriptor.
  if (s.spool_job != 0) return reply(ERROR_BUSY);
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  if (!p) return reply(ERROR_INVALID_PRINTER_NAME);
  rec.id = store_.next_job_id();
  // next_job_id gives 0 when it fails, and 0 also means no job in s.spool_job, so it can never be
  // a job's id.
  if (rec.id == 0) return reply(ERROR_CANTWRITE);
  rec.printer = p->record.name;
  rec.submitted = static_cast<std::int64_t>(std::time(nullptr));
  rec.devmode = s.devmode.empty() ? p->record.devmode : s.devmode;
  const std::string file = SpoolStore::spool_file(rec.id);
  // Nothing planted in the spool file's place is followed or waited on.
  int fd = open_owned_file(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return reply(is_owned_file_refusal(errno) ? ERROR_ACCESS_DENIED : win32_from_errno(errno));
  Job job;
  job.stored.record = rec;
  // Recorded as spooling before any data arrives. If the spooler stops before the document ends,
  // start finds this state and removes both record and file.
  job.stored.state = JobState::kSpooling;
  DWORD rc = store_.save_job(job.stored);
  if (rc != ERROR_SUCCESS) {
    ::close(fd);
    ::unlink(file.c_str());
    return reply(rc);
  }
  p->jobs.push_back(std::move(job));
  s.spool_job = rec.id;
  // An open descriptor is what write, end_doc and abort_doc take as the sign of a document in
  // progress.
  s.spool_fd = fd;
  Writer w;
  w.u32(ERROR_SUCCESS).u32(rec.id);
  return std::move(w.bytes());
}

std::string Spooler::write(Session& s, Reader& r) {
  std::vector<BYTE> data = r.blob();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (s.spool_fd < 0) return reply(ERROR_SPL_NO_STARTDOC);
  std::size_t done = 0;
  while (done < data.size()) {
    // Written without mutex_, so a slow disk holds up only this session. A short write continues
    // from `done`, and one interrupted by a signal is tried again.
    ssize_t n = ::write(s.spool_fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return reply(win32_from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  {
    std::lock_guard lock(mutex_);
    Printer* p = find_printer(s.printer);
    // The job can be gone by now, for example with its printer. The size grows in memory only and
    // reaches the store with the save in end_doc.
    if (Job* j = p ? find_job(*p, s.spool_job) : nullptr) j->stored.record.size += static_cast<DWORD>(done);
  }
  Writer w;
  w.u32(ERROR_SUCCESS).u32(static_cast<DWORD>(done));
  return std::move(w.bytes());
}

std::string Spooler::end_doc(Session& s) {
  if (s.spool_fd < 0) return reply(ERROR_SPL_NO_STARTDOC);
  // The data is on disk before the job counts as accepted.
  const bool synced = ::fsync(s.spool_fd) == 0;
  ::close(s.spool_fd);
  // The session is cleared before anything below can fail, so it can start another document
  // whatever becomes of this one.
  s.spool_fd = -1;
  const DWORD id = s.spool_job;
  s.spool_job = 0;
  std::lock_guard lock(mutex_);
  Printer* p = find_printer(s.printer);
  Job* j = p ? find_job(*p, id) : nullptr;
  if (!j) return reply(ERROR_INVALID_PARAMETER);
  if (!synced) {
    finish_job(*p, id, JobOutcome::Result::kError, u"the job could not be stored");
    return reply(ERROR_CANTWRITE);
  }
  // The job was cancelled or purged while it was being written; this is where that mark takes
  // effect.
  if (j->stored.record.status & JOB_STATUS_DELETING) {
    finish_job(*p, id, JobOutcome::Result::kDeleted, u"deleted");
    return reply(ERROR_SUCCESS);
  }
  // From here on the job may be printed, and a restart of the spooler keeps it.
  j->stored.state = JobState::kQueued;
  DWORD rc = store_.save_job(j->stored);
  changed_.notify_all();
  return reply(rc);
}

std::string Spooler::abort_doc(Session& s) {
  if (s.spool_fd < 0) return reply(ERROR_SPL_NO_STARTDOC);
  ::close(s.spool_fd);
  s.spool_fd = -1;
  const DWORD id = s.spool_job;
  s.spool_job = 0;
  std::lock_guard lock(mutex_);
  // Removes the record and the spool file. If the printer has gone, its jobs went with it, so the
  // call still succeeds.
  if (Printer* p = find_printer(s.printer)) finish_job(*p, id, JobOutcome::Result::kDeleted, u"aborted");
  return reply(ERROR_SUCCESS);
}

void Spooler::close_session(Session& s) {
  // A document left open is dropped, not printed, since its writer never said it was complete.
  if (s.spool_fd >= 0) abort_doc(s);
  if (s.kind == Session::Kind::kXcv) {
    // The monitor may have been deleted since the handle was opened; then there is nothing left to
    // call.
    if (auto module = monitor_named(s.xcv_monitor))
      if (auto close = module->entry(&MONITOR2::pfnXcvClosePort)) close(s.xcv);
    s.xcv = nullptr;
  }
}

}  // namespace platform::spooler

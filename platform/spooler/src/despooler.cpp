// The despooling thread of a printer (see spooler.h): takes the first queued job
// while the printer is not paused and feeds it to the printer's port. The state
// lock is taken only between monitor calls.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "platform/errors.h"
#include "platform/text.h"
#include "spool_log.h"
#include "spooler.h"

namespace platform::spooler {

namespace {

// WritePort calls in a row that accept nothing before the job counts as failed.
constexpr int kMaxIdleWrites = 1000;
// How long a printer whose port is not available waits before it tries again.
constexpr auto kPortRetry = std::chrono::seconds(2);

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void Spooler::despool(std::u16string printer_name) {
  std::unique_lock lock(mutex_);
  for (;;) {
    auto it = printers_.find(printer_name);
    if (stopping_ || it == printers_.end()) return;
    Printer& p = *it->second;
    DWORD next = 0;
    if (!(p.record.status & PRINTER_STATUS_PAUSED)) {
      for (const Job& j : p.jobs) {
        const DWORD st = j.stored.record.status;
        if (j.stored.state == JobState::kQueued && !(st & (JOB_STATUS_PAUSED | JOB_STATUS_DELETING))) {
          next = j.stored.record.id;
          break;
        }
      }
    }
    if (next == 0) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    print_job(printer_name, next);
    lock.lock();
  }
}

void Spooler::print_job(const std::u16string& printer, DWORD id) {
  JobRecord rec;
  std::u16string port_name;
  DWORD chunk = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = printers_.find(printer);
    if (it == printers_.end()) return;
    Job* j = find_job(*it->second, id);
    if (!j) return;
    port_name = it->second->record.port;
    j->stored.state = JobState::kPrinting;
    j->stored.taken = 0;
    j->stored.restart = false;
    store_.save_job(j->stored);
    rec = j->stored.record;
    chunk = chunk_;
  }
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<OpenPort> port = open_port(port_name, &error);
  if (!port) {
    // The port's monitor is not there (yet): the job waits in the queue.
    std::unique_lock lock(mutex_);
    auto it = printers_.find(printer);
    if (it == printers_.end()) return;
    // The job says why it waits, in the words its status shows; the log has one
    // line when that changes, not one for each try.
    const std::u16string text =
        utf8_to_utf16(format("port %s cannot be opened (error %u)", utf16_to_utf8(port_name).c_str(), error));
    bool changed = false;
    if (Job* j = find_job(*it->second, id)) {
      j->stored.state = JobState::kQueued;
      changed = j->stored.record.status_text != text;
      j->stored.record.status_text = text;
      j->port_text = true;
      store_.save_job(j->stored);
    }
    if (changed)
      spool_log("job %u waits: port %s is not available (error %u)", id, utf16_to_utf8(port_name).c_str(), error);
    changed_.wait_for(lock, kPortRetry);
    return;
  }
  {
    // The port opened: what the job said about it no longer holds.
    std::lock_guard lock(mutex_);
    auto it = printers_.find(printer);
    Job* j = it == printers_.end() ? nullptr : find_job(*it->second, id);
    if (j && j->port_text) {
      j->port_text = false;
      j->stored.record.status_text.clear();
      store_.save_job(j->stored);
    }
  }
  std::lock_guard use(port->use);
  const MonitorModule& m = *port->monitor;
  auto start_doc = m.entry(&MONITOR2::pfnStartDocPort);
  auto write_port = m.entry(&MONITOR2::pfnWritePort);
  auto end_doc = m.entry(&MONITOR2::pfnEndDocPort);

  std::u16string printer_copy = printer;
  std::u16string document = rec.document;
  std::u16string datatype = rec.datatype;
  DOC_INFO_1W info{document.data(), nullptr, datatype.data()};
  bool failed = false;
  bool stopped = false;
  std::u16string detail;
  if (!start_doc || !write_port || !end_doc) {
    failed = true;
    detail = u"the port monitor lacks the job entries";
  } else if (!start_doc(port->handle, printer_copy.data(), id, 1, reinterpret_cast<LPBYTE>(&info))) {
    failed = true;
    detail = utf8_to_utf16(format("the port did not start the job (error %u)", last_error()));
  } else {
    Fd file{::open(SpoolStore::spool_file(id).c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
      failed = true;
      detail = u"the job's data is missing";
    }
    std::vector<BYTE> buf(chunk);
    DWORD taken = 0;
    bool whole = false;
    while (!failed) {
      {
        std::lock_guard lock(mutex_);
        auto it = printers_.find(printer);
        Job* j = it == printers_.end() ? nullptr : find_job(*it->second, id);
        if (!j || j->stored.restart || (j->stored.record.status & JOB_STATUS_DELETING)) break;
        // A stop does not wait for the rest of the job (a slow printer takes
        // minutes): the next start prints it again.
        if (stopping_) {
          stopped = true;
          break;
        }
      }
      ssize_t n = ::read(file.fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        failed = true;
        detail = u"the job's data cannot be read";
        break;
      }
      if (n == 0) {
        whole = true;
        break;
      }
      std::size_t off = 0;
      int idle = 0;
      while (off < static_cast<std::size_t>(n)) {
        DWORD written = 0;
        set_last_error(ERROR_SUCCESS);
        const DWORD left = static_cast<DWORD>(n - off);
        if (!write_port(port->handle, buf.data() + off, left, &written)) {
          failed = true;
          detail = utf8_to_utf16(format("the port refused the data (error %u)", last_error()));
          break;
        }
        if (written == 0 && ++idle >= kMaxIdleWrites) {
          failed = true;
          detail = u"the port accepts no data";
          break;
        }
        if (written) idle = 0;
        off += std::min(written, left);
      }
      taken += static_cast<DWORD>(off);
    }
    if (whole) {
      // Recorded before the job's end is reported, so that a spooler stopped in
      // between does not send the job again.
      std::lock_guard lock(mutex_);
      auto it = printers_.find(printer);
      if (Job* j = it == printers_.end() ? nullptr : find_job(*it->second, id)) {
        j->stored.taken = taken;
        store_.save_job(j->stored);
      }
    }
    end_doc(port->handle);
    if (after_end_doc_) after_end_doc_(id);
  }

  std::lock_guard lock(mutex_);
  auto it = printers_.find(printer);
  if (it == printers_.end()) return;
  Printer& p = *it->second;
  Job* j = find_job(p, id);
  if (!j) return;
  if (j->stored.record.status & JOB_STATUS_DELETING) {
    finish_job(p, id, JobOutcome::Result::kDeleted, u"deleted");
  } else if (stopped) {
    // Left as it is recorded (being written): the next start prints it again.
    spool_log("job %u was stopped while it was being sent", id);
  } else if (j->stored.restart) {
    // Printed again from its start, once the printer is not paused.
    requeue(j->stored);
    store_.save_job(j->stored);
    spool_log("job %u restarts", id);
    changed_.notify_all();
  } else if (failed && !j->stored.sent) {
    spool_log("job %u failed: %s", id, utf16_to_utf8(detail).c_str());
    finish_job(p, id, JobOutcome::Result::kError, detail);
  } else {
    finish_job(p, id, JobOutcome::Result::kSent, u"");
  }
}

}  // namespace platform::spooler

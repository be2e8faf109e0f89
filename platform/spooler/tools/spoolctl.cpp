// spoolctl: the spooler's command line, in the manner of the usual Unix print
// commands.
//
//   spoolctl monitor add <name> <module> | monitor delete <name> | monitor list
//   spoolctl port list | port add <monitor> | port config <port> | port delete <port>
//   spoolctl printer add <name> <port> <driver> | printer delete <name> | printer list
//   spoolctl printer pause <name> | printer resume <name>
//   spoolctl printer set-data <name> <value name> <text>
//   spoolctl driver add <name> <render program> [<data file> <plug-in file>]
//                                       (Windows paths, %WINDIR% allowed)
//   spoolctl form add <name> <width> <height> | form delete <name> | form list
//                                       (sizes in thousandths of a millimetre)
//   spoolctl print -P <printer> [-d [-n <copies>] [-f <form>]] [-D <document>] <file>
//        RAW by default; -d hands the file to the printer's driver (its render
//        program) instead, with the job's copies and form when given (they change
//        the printer's default settings for this job, as a print dialog does).
//        Prints "job <id>".
//   spoolctl jobs -P <printer>
//   spoolctl cancel -P <printer> <job>
//   spoolctl wait -P <printer> <job> [-t <seconds>] [-e <seconds>] [-v]
//        Prints each status text the monitor sets ("status: <text>"), with -v the
//        job's and the printer's state as they change ("job: printing", "printer:
//        paused"), then "sent to printer", "deleted" or "error: <why>". With -e it
//        gives up once the job has been held by errors (its error or restart
//        state, or the printer paused) for that many seconds, with no minute
//        free of them in between.
//
// Exit codes: 0 done, 1 usage, 2 the call failed (the reason on standard error),
// 3 the job waited for did not reach the printer (deleted, failed, time-out).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/spooler_call.h"
#include "platform/text.h"
#include "platform/winspool.h"

using namespace platform;

namespace {

constexpr int kUsage = 1;
constexpr int kFailed = 2;
constexpr int kNotPrinted = 3;

std::u16string w(const std::string& s) { return utf8_to_utf16(s); }
std::string n(const std::u16string& s) { return utf16_to_utf8(s); }
std::string n(const WCHAR* s) { return s ? utf16_to_utf8(s) : std::string(); }

int failed(const std::string& what, DWORD error = last_error()) {
  std::fprintf(stderr, "spoolctl: %s: %s\n", what.c_str(), spooler_error_text(error).c_str());
  return kFailed;
}

int usage() {
  std::fprintf(stderr,
               "usage: spoolctl monitor add|delete|list, port list|add|config|delete, printer "
               "add|delete|list|pause|resume|set-data, driver add, form add|delete|list, "
               "print -P <printer> [-d [-n <copies>] [-f <form>]] [-D <document>] <file>, "
               "jobs -P <printer>, cancel -P <printer> <job>, wait -P <printer> <job> [-t <seconds>] [-e <seconds>] [-v]\n");
  return kUsage;
}

// An open printer handle, closed at the end of its scope.
struct Printer {
  HANDLE h = nullptr;
  Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  ~Printer() {
    if (h) ClosePrinter(h);
  }
  bool open(const std::string& name, ACCESS_MASK access) {
    std::u16string wide = w(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name.empty() ? nullptr : wide.c_str(), &h, &defaults);
  }
};

int monitor_cmd(const std::vector<std::string>& a) {
  if (a.size() == 4 && a[1] == "add") {
    std::u16string name = w(a[2]), env = u"Linux", dll = w(a[3]);
    MONITOR_INFO_2W info{name.data(), env.data(), dll.data()};
    if (AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info))) return 0;
    if (last_error() == ERROR_INVALID_PARAMETER)
      return failed("monitor " + a[2] + " not added: the module is named by its file name in the system folder");
    return failed("monitor " + a[2] + " not added");
  }
  if (a.size() == 3 && a[1] == "delete") {
    if (!DeleteMonitorW(nullptr, nullptr, w(a[2]).c_str())) return failed("monitor " + a[2] + " not deleted");
    return 0;
  }
  if (a.size() == 2 && a[1] == "list") {
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return EnumMonitorsW(nullptr, 2, b, cb, need, &count); }))
      return failed("monitors not listed");
    for (DWORD i = 0; i < count; ++i) {
      const auto* m = reinterpret_cast<const MONITOR_INFO_2W*>(buf.data()) + i;
      std::printf("%s\t%s\n", n(m->pName).c_str(), n(m->pDLLName).c_str());
    }
    return 0;
  }
  return usage();
}

int port_cmd(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[1] == "list") {
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return EnumPortsW(nullptr, 2, b, cb, need, &count); }))
      return failed("ports not listed");
    for (DWORD i = 0; i < count; ++i) {
      const auto* p = reinterpret_cast<const PORT_INFO_2W*>(buf.data()) + i;
      std::printf("%s\t%s\t%s\n", n(p->pPortName).c_str(), n(p->pMonitorName).c_str(), n(p->pDescription).c_str());
    }
    return 0;
  }
  if (a.size() == 3 && a[1] == "add") return AddPortW(nullptr, nullptr, w(a[2]).c_str()) ? 0 : failed("port not added");
  if (a.size() == 3 && a[1] == "config")
    return ConfigurePortW(nullptr, nullptr, w(a[2]).c_str()) ? 0 : failed("port " + a[2] + " not configured");
  if (a.size() == 3 && a[1] == "delete")
    return DeletePortW(nullptr, nullptr, w(a[2]).c_str()) ? 0 : failed("port " + a[2] + " not deleted");
  return usage();
}

int printer_cmd(const std::vector<std::string>& a) {
  if (a.size() == 5 && a[1] == "add") {
    std::u16string name = w(a[2]), port = w(a[3]), driver = w(a[4]);
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!h) return failed("printer " + a[2] + " not added");
    ClosePrinter(h);
    return 0;
  }
  if (a.size() == 2 && a[1] == "list") {
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
          return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, cb, need, &count);
        }))
      return failed("printers not listed");
    for (DWORD i = 0; i < count; ++i) {
      const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data()) + i;
      std::printf("%s\t%s\t%s\t%s\t%u jobs\n", n(p->pPrinterName).c_str(), n(p->pPortName).c_str(),
                  n(p->pDriverName).c_str(), (p->Status & PRINTER_STATUS_PAUSED) ? "paused" : "ready", p->cJobs);
    }
    return 0;
  }
  if (a.size() < 3) return usage();
  Printer p;
  if (!p.open(a[2], PRINTER_ALL_ACCESS)) return failed("printer " + a[2] + " not opened");
  if (a.size() == 3 && a[1] == "delete") return DeletePrinter(p.h) ? 0 : failed("printer " + a[2] + " not deleted");
  if (a.size() == 3 && (a[1] == "pause" || a[1] == "resume")) {
    DWORD command = a[1] == "pause" ? PRINTER_CONTROL_PAUSE : PRINTER_CONTROL_RESUME;
    return SetPrinterW(p.h, 0, nullptr, command) ? 0 : failed("printer " + a[2] + " not changed");
  }
  if (a.size() == 5 && a[1] == "set-data") {
    std::u16string value = w(a[4]);
    DWORD rc = SetPrinterDataW(p.h, w(a[3]).c_str(), 1 /* REG_SZ */, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * 2));
    return rc == ERROR_SUCCESS ? 0 : failed("printer data not set", rc);
  }
  return usage();
}

// The driver's record: its render program and, for a driver stand-in that renders
// through a printer description and a plug-in, those two files.
int driver_cmd(const std::vector<std::string>& a) {
  if ((a.size() != 4 && a.size() != 6) || a[1] != "add") return usage();
  std::u16string name = w(a[2]);
  if (!is_single_component(name)) {
    std::fprintf(stderr, "spoolctl: \"%s\" is no driver name\n", a[2].c_str());
    return kUsage;
  }
  const std::u16string key = std::u16string(kPrinterDriversKey) + name;
  LONG rc = reg_set_string(HKEY_LOCAL_MACHINE, key, kRenderProgramValue, w(a[3]));
  if (rc == ERROR_SUCCESS && a.size() == 6) rc = reg_set_string(HKEY_LOCAL_MACHINE, key, kDriverDataFileValue, w(a[4]));
  if (rc == ERROR_SUCCESS && a.size() == 6) rc = reg_set_string(HKEY_LOCAL_MACHINE, key, kDriverPluginFileValue, w(a[5]));
  return rc == ERROR_SUCCESS ? 0 : failed("driver " + a[2] + " not added", static_cast<DWORD>(rc));
}

int form_cmd(const std::vector<std::string>& a) {
  // Listing forms needs no more than any user holds; adding and deleting administer.
  Printer server;
  const bool listing = a.size() == 2 && a[1] == "list";
  if (!server.open("", listing ? SERVER_ACCESS_ENUMERATE : SERVER_ALL_ACCESS)) return failed("spooler not reached");
  if (a.size() == 5 && a[1] == "add") {
    char* end1 = nullptr;
    char* end2 = nullptr;
    const long lx = std::strtol(a[3].c_str(), &end1, 10), ly = std::strtol(a[4].c_str(), &end2, 10);
    if (*end1 || *end2 || lx <= 0 || ly <= 0 || lx > 10000000 || ly > 10000000) {
      std::fprintf(stderr, "spoolctl: the size must be two positive numbers (thousandths of a mm)\n");
      return kUsage;
    }
    const LONG cx = static_cast<LONG>(lx), cy = static_cast<LONG>(ly);
    std::u16string name = w(a[2]);
    FORM_INFO_1W f{FORM_USER, name.data(), {cx, cy}, {0, 0, cx, cy}};
    return AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&f)) ? 0 : failed("form " + a[2] + " not added");
  }
  if (a.size() == 3 && a[1] == "delete")
    return DeleteFormW(server.h, w(a[2]).c_str()) ? 0 : failed("form " + a[2] + " not deleted");
  if (a.size() == 2 && a[1] == "list") {
    std::vector<BYTE> buf;
    DWORD count = 0;
    if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return EnumFormsW(server.h, 1, b, cb, need, &count); }))
      return failed("forms not listed");
    for (DWORD i = 0; i < count; ++i) {
      const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buf.data()) + i;
      std::printf("%s\t%d x %d\t%s\n", n(f->pName).c_str(), f->Size.cx, f->Size.cy,
                  (f->Flags & FORM_BUILTIN) ? "built-in" : "user");
    }
    return 0;
  }
  return usage();
}

// Options -P <printer>, -D <document>, -t <seconds>, -d; the rest stays in `rest`.
struct Options {
  std::string printer, document, copies, form;
  int seconds = 300;
  int error_seconds = 0;  // -e: give up a job that has been in trouble this long (0: never)
  bool driver = false;
  bool verbose = false;
  std::vector<std::string> rest;
};

bool parse(const std::vector<std::string>& a, Options* o) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if ((a[i] == "-P" || a[i] == "-D" || a[i] == "-t" || a[i] == "-e" || a[i] == "-n" || a[i] == "-f") &&
        i + 1 < a.size()) {
      const std::string& v = a[++i];
      if (a[i - 1] == "-P") o->printer = v;
      if (a[i - 1] == "-D") o->document = v;
      if (a[i - 1] == "-n") o->copies = v;
      if (a[i - 1] == "-f") o->form = v;
      if (a[i - 1] == "-t") o->seconds = std::atoi(v.c_str());
      if (a[i - 1] == "-e") o->error_seconds = std::atoi(v.c_str());
    } else if (a[i] == "-d") {
      o->driver = true;
    } else if (a[i] == "-v") {
      o->verbose = true;
    } else {
      o->rest.push_back(a[i]);
    }
  }
  return !o->printer.empty();
}

// Hands a file to the printer's driver: its render program submits the job and
// prints its id as "job <id>" (the contract is in the README).
int print_through_driver(const Options& o, const std::string& file) {
  Printer p;
  if (!p.open(o.printer, PRINTER_ACCESS_USE)) return failed("printer " + o.printer + " not opened");
  std::vector<BYTE> buf;
  if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(p.h, 2, b, cb, need); }))
    return failed("printer " + o.printer + " not read");
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  std::u16string driver = info->pDriverName ? info->pDriverName : u"";
  std::string program;
  {
    std::u16string key = std::u16string(kPrinterDriversKey) + driver;
    if (auto value = reg_get_string(HKEY_LOCAL_MACHINE, key, kRenderProgramValue); value && is_single_component(driver))
      program = to_native_path(expand_environment(std::u16string_view(*value)));
  }
  if (program.empty()) {
    std::fprintf(stderr, "spoolctl: the driver \"%s\" of printer %s has no render program\n", n(driver).c_str(),
                 o.printer.c_str());
    return kFailed;
  }
  Process child;
  std::vector<std::string> args;
  if (!o.copies.empty()) args.insert(args.end(), {"--copies", o.copies});
  if (!o.form.empty()) args.insert(args.end(), {"--form", o.form});
  args.insert(args.end(), {o.printer, file, o.document.empty() ? file : o.document});
  if (!child.start(program, args)) return failed("render program " + program + " not started");
  child.wait(INFINITE);
  DWORD code = child.exit_code();
  if (code != 0) {
    std::fprintf(stderr, "spoolctl: render program %s failed with exit code %u\n", program.c_str(), code);
    return kFailed;
  }
  return 0;
}

int print_cmd(const std::vector<std::string>& a) {
  Options o;
  if (!parse(a, &o) || o.rest.size() != 1) return usage();
  const std::string& file = o.rest[0];
  if (::access(file.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "spoolctl: %s: %s\n", file.c_str(), std::strerror(errno));
    return kFailed;
  }
  if (o.driver) return print_through_driver(o, file);
  if (!o.copies.empty() || !o.form.empty()) {
    std::fprintf(stderr, "spoolctl: -n and -f are job settings of the printer's driver: print with -d\n");
    return kUsage;
  }
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return failed("file " + file + " not opened", win32_from_errno(errno));
  Printer p;
  if (!p.open(o.printer, PRINTER_ACCESS_USE)) {
    std::fclose(f);
    return failed("printer " + o.printer + " not opened");
  }
  std::u16string doc = w(o.document.empty() ? file : o.document), type = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  DWORD id = StartDocPrinterW(p.h, 1, reinterpret_cast<LPBYTE>(&info));
  if (!id) {
    std::fclose(f);
    return failed("job not started");
  }
  char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    DWORD written = 0;
    if (!WritePrinter(p.h, chunk, static_cast<DWORD>(got), &written) || written != got) {
      DWORD error = last_error();
      AbortPrinter(p.h);
      std::fclose(f);
      return failed("job not written", error);
    }
  }
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    AbortPrinter(p.h);
    return failed("file " + file + " not read", ERROR_READ_FAULT);
  }
  if (!EndDocPrinter(p.h)) return failed("job not queued");
  std::printf("job %u\n", id);
  return 0;
}

int jobs_cmd(const std::vector<std::string>& a) {
  Options o;
  if (!parse(a, &o) || !o.rest.empty()) return usage();
  Printer p;
  if (!p.open(o.printer, PRINTER_ACCESS_USE)) return failed("printer " + o.printer + " not opened");
  std::vector<BYTE> buf;
  DWORD count = 0;
  if (!negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return EnumJobsW(p.h, 0, 9999, 1, b, cb, need, &count); }))
    return failed("jobs not listed");
  for (DWORD i = 0; i < count; ++i) {
    const auto* j = reinterpret_cast<const JOB_INFO_1W*>(buf.data()) + i;
    std::printf("%u\t%s\t%s\t%s\t%s\n", j->JobId, n(j->pUserName).c_str(), n(j->pDocument).c_str(),
                job_status_words(j->Status).c_str(), n(j->pStatus).c_str());
  }
  return 0;
}

int cancel_cmd(const std::vector<std::string>& a) {
  Options o;
  if (!parse(a, &o) || o.rest.size() != 1) return usage();
  Printer p;
  if (!p.open(o.printer, PRINTER_ACCESS_USE)) return failed("printer " + o.printer + " not opened");
  DWORD id = static_cast<DWORD>(std::strtoul(o.rest[0].c_str(), nullptr, 10));
  return SetJobW(p.h, id, 0, nullptr, JOB_CONTROL_DELETE) ? 0 : failed("job " + o.rest[0] + " not deleted");
}

// The printer's own state in words: paused, in error, or ready.
std::string printer_words(DWORD status) {
  if (status & PRINTER_STATUS_PAUSED) return "paused";
  if (status & PRINTER_STATUS_ERROR) return "error";
  return "ready";
}

int wait_cmd(const std::vector<std::string>& a) {
  Options o;
  if (!parse(a, &o) || o.rest.size() != 1) return usage();
  Printer p;
  if (!p.open(o.printer, PRINTER_ACCESS_USE)) return failed("printer " + o.printer + " not opened");
  DWORD id = static_cast<DWORD>(std::strtoul(o.rest[0].c_str(), nullptr, 10));
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(o.seconds);
  std::string last_text, last_state, last_printer;
  std::optional<Clock::time_point> trouble_since;  // since when the job has not been printing well
  Clock::time_point last_trouble;
  auto show = [&](const std::string& text) {
    if (!text.empty() && text != last_text) std::printf("status: %s\n", text.c_str());
    if (!text.empty()) last_text = text;
    std::fflush(stdout);
  };
  for (;;) {
    std::vector<BYTE> buf;
    if (negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetJobW(p.h, id, 1, b, cb, need); })) {
      const auto* job = reinterpret_cast<const JOB_INFO_1W*>(buf.data());
      show(n(job->pStatus));
      const std::string state = job_status_words(job->Status);
      if (o.verbose && state != last_state) std::printf("job: %s\n", state.c_str());
      last_state = state;
      DWORD printer_status = 0;
      std::vector<BYTE> pbuf;
      if (negotiate_buffer(&pbuf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return GetPrinterW(p.h, 2, b, cb, need); }))
        printer_status = reinterpret_cast<const PRINTER_INFO_2W*>(pbuf.data())->Status;
      const std::string printer_state = printer_words(printer_status);
      if (o.verbose && printer_state != last_printer && !(last_printer.empty() && printer_state == "ready"))
        std::printf("printer: %s\n", printer_state.c_str());
      last_printer = printer_state;
      std::fflush(stdout);
      // A job that fails and is restarted passes through "printing" between its
      // errors, for as long as the monitor waits for an answer (more than half a
      // minute): the trouble ends only after a minute (or the period, if longer)
      // without an error.
      const bool trouble = (job->Status & (JOB_STATUS_ERROR | JOB_STATUS_RESTART | JOB_STATUS_OFFLINE)) ||
                           (printer_status & (PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR));
      const auto now = Clock::now();
      const auto period = std::chrono::seconds(o.error_seconds);
      if (trouble) {
        if (!trouble_since) trouble_since = now;
        last_trouble = now;
      } else if (trouble_since && now - last_trouble > std::max<Clock::duration>(period, std::chrono::minutes(1))) {
        trouble_since.reset();
      }
      if (o.error_seconds > 0 && trouble_since && now - *trouble_since > period) {
        std::printf("error: the job has not printed for %d s: %s\n", o.error_seconds,
                    last_text.empty() ? "the printer does not answer" : last_text.c_str());
        return kNotPrinted;
      }
    } else if (last_error() == ERROR_INVALID_PARAMETER) {
      JobOutcome outcome;
      if (!GetJobOutcome(p.h, id, &outcome)) return failed("job " + o.rest[0] + " is unknown");
      show(n(outcome.status_text));
      switch (outcome.result) {
        case JobOutcome::Result::kSent: std::printf("sent to printer\n"); return 0;
        case JobOutcome::Result::kDeleted: std::printf("deleted\n"); return kNotPrinted;
        default: std::printf("error: %s\n", n(outcome.detail).c_str()); return kNotPrinted;
      }
    } else {
      return failed("job " + o.rest[0] + " not read");
    }
    if (Clock::now() > until) {
      std::printf("error: still waiting after %d s\n", o.seconds);
      return kNotPrinted;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.empty()) return usage();
  if (a[0] == "monitor") return monitor_cmd(a);
  if (a[0] == "port") return port_cmd(a);
  if (a[0] == "printer") return printer_cmd(a);
  if (a[0] == "form") return form_cmd(a);
  if (a[0] == "driver") return driver_cmd(a);
  if (a[0] == "print") return print_cmd(a);
  if (a[0] == "jobs") return jobs_cmd(a);
  if (a[0] == "cancel") return cancel_cmd(a);
  if (a[0] == "wait") return wait_cmd(a);
  return usage();
}

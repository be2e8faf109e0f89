// The printer dialogs' spooler calls (see spooler_access.h).
#include "spooler_access.h"

#include "platform/spooler_call.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "platform/winspool_drivers.h"

namespace printui {

namespace {

// Translates between the dialogs' 8-bit text and the spooler's wide-character calls. The readers
// share one pattern: negotiate_buffer runs the call through a lambda, then the records in the
// buffer are copied into rows that own their strings, so no result points into the local buffer. A
// failed read gives nullopt, which is distinct from an empty list. FailureText has to run before
// another call replaces the last error.
std::u16string wide(const std::string& s) { return platform::cp1252_to_utf16(s); }
// A null string in a spooler record becomes empty text.
std::string narrow(const WCHAR* s) { return s ? platform::utf16_to_cp1252(s) : std::string(); }

}  // namespace

OpenPrinter::~OpenPrinter() {
  if (h_) platform::ClosePrinter(h_);
}

bool OpenPrinter::open(const std::string& name, ACCESS_MASK access) {
  const std::u16string w = wide(name);
  // The two nulls leave data type and device mode unset; only the access is asked for.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  return platform::OpenPrinterW(w.c_str(), &h_, &defaults) != FALSE;
}

std::optional<PrinterFacts> ReadPrinter(HANDLE printer) {
  std::vector<BYTE> buf;
  if (!platform::negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
        return platform::GetPrinterW(printer, 2, b, cb, need);
      }))
    return std::nullopt;
  // The record's string pointers lead into `buf`, so they must be copied before it goes.
  const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  return PrinterFacts{narrow(p->pPrinterName), narrow(p->pDriverName), narrow(p->pPortName),
                      (p->Status & PRINTER_STATUS_PAUSED) != 0};
}

std::optional<std::vector<JobRow>> ReadJobs(HANDLE printer) {
  std::vector<BYTE> buf;
  DWORD count = 0;
  if (!platform::negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
        // Level 1 records from the first job on, at most 9999 of them; a longer queue is cut
        // there.
        return platform::EnumJobsW(printer, 0, 9999, 1, b, cb, need, &count);
      }))
    return std::nullopt;
  std::vector<JobRow> rows;
  for (DWORD i = 0; i < count; ++i) {
    // The fixed-size records stand one after another at the start of the buffer, so adding i steps
    // by whole records.
    const auto* j = reinterpret_cast<const JOB_INFO_1W*>(buf.data()) + i;
    JobRow row{j->JobId, narrow(j->pDocument), narrow(j->pUserName), platform::job_status_words(j->Status),
               (j->Status & JOB_STATUS_PAUSED) != 0};
    // With the status words "paused" and the monitor text "Out of paper", the state reads "paused:
    // Out of paper".
    if (const std::string text = narrow(j->pStatus); !text.empty()) row.state += ": " + text;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::vector<FormRow>> ReadForms(HANDLE printer) {
  std::vector<BYTE> buf;
  DWORD count = 0;
  if (!platform::negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
        return platform::EnumFormsW(printer, 1, b, cb, need, &count);
      }))
    return std::nullopt;
  std::vector<FormRow> rows;
  for (DWORD i = 0; i < count; ++i) {
    const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buf.data()) + i;
    rows.push_back({narrow(f->pName), f->Size.cx, f->Size.cy});
  }
  return rows;
}

std::optional<std::vector<std::string>> ReadPorts() {
  std::vector<BYTE> buf;
  DWORD count = 0;
  if (!platform::negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
        return platform::EnumPortsW(nullptr, 1, b, cb, need, &count);
      }))
    return std::nullopt;
  std::vector<std::string> names;
  for (DWORD i = 0; i < count; ++i) names.push_back(narrow(reinterpret_cast<const PORT_INFO_1W*>(buf.data())[i].pName));
  return names;
}

std::optional<std::vector<std::string>> ReadDrivers() {
  std::vector<BYTE> buf;
  DWORD count = 0;
  if (!platform::negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) {
        // The nulls stand for this computer and its own driver environment.
        return platform::EnumPrinterDriversW(nullptr, nullptr, 1, b, cb, need, &count);
      }))
    return std::nullopt;
  std::vector<std::string> names;
  for (DWORD i = 0; i < count; ++i)
    names.push_back(narrow(reinterpret_cast<const DRIVER_INFO_1W*>(buf.data())[i].pName));
  return names;
}

bool AddPrinter(const std::string& name, const std::string& port, const std::string& driver) {
  // The record takes non-const pointers, so these are writable copies, and they must live until
  // AddPrinterW returns.
  std::u16string n = wide(name), p = wide(port), d = wide(driver);
  PRINTER_INFO_2W info{};
  info.pPrinterName = n.data();
  info.pPortName = p.data();
  info.pDriverName = d.data();
  // Success hands back an open handle to the new printer; only its creation is wanted, so it is
  // closed at once.
  HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) return false;
  platform::ClosePrinter(h);
  return true;
}

bool DeletePrinter(const std::string& name) {
  OpenPrinter printer;
  // The && stops at a failed open, so the last error comes from the step that failed.
  return printer.open(name, PRINTER_ALL_ACCESS) && platform::DeletePrinter(printer.get());
}

std::string FailureText(const std::string& what) {
  return what + ": " + platform::spooler_error_text(platform::last_error());
}

}  // namespace printui

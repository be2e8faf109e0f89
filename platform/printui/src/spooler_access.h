// What the printer dialogs read from and do to the spooler, through its client
// calls. Names are 8-bit text (Windows-1252), as the dialogs show them. Each call
// that fails leaves the reason in the thread's last error.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/winspool_types.h"

namespace printui {

// An open printer handle, closed when it goes.
class OpenPrinter {
 public:
  OpenPrinter() = default;
  ~OpenPrinter();
  OpenPrinter(const OpenPrinter&) = delete;
  OpenPrinter& operator=(const OpenPrinter&) = delete;
  bool open(const std::string& name, ACCESS_MASK access);
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

struct PrinterFacts {
  std::string name, driver, port;
  bool paused = false;
};

struct JobRow {
  DWORD id = 0;
  std::string document, owner, state;  // state: the status words and the monitor's text
  bool paused = false;
  bool operator==(const JobRow&) const = default;
};

struct FormRow {
  std::string name;
  LONG width = 0, height = 0;  // thousandths of a millimetre
};

std::optional<PrinterFacts> ReadPrinter(HANDLE printer);
std::optional<std::vector<JobRow>> ReadJobs(HANDLE printer);
std::optional<std::vector<FormRow>> ReadForms(HANDLE printer);
// The ports the monitors offer and the drivers the system has.
std::optional<std::vector<std::string>> ReadPorts();
std::optional<std::vector<std::string>> ReadDrivers();

// Adds a printer (level 2: name, port, driver).
bool AddPrinter(const std::string& name, const std::string& port, const std::string& driver);
// Deletes a printer of this computer.
bool DeletePrinter(const std::string& name);

// "<what>: <the spooler's reason> (error <n>)" for the last error.
std::string FailureText(const std::string& what);

}  // namespace printui

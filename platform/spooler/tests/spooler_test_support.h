// Helpers of the spooler's tests: the test monitor's files (script, call log, the
// bytes each job delivered), installing it in a test root, submitting a job and
// waiting for its end with a deadline.
#pragma once
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/test_root.h"
#include "platform/winspool.h"

namespace spooler_test {

inline bool wait_until(const std::function<bool()>& done, int ms = 20000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// What a program a test ran printed, and how it ended (-1: it did not start).
struct ProgramResult {
  int exit = -1;
  std::string out, err;
};

// A program of the build (spoold, spoolctl, unidrv-render, ...): they lie in bin/
// beside the tests' folder.
inline std::string program_path(const std::string& name) {
  return std::filesystem::path(platform::executable_dir()).parent_path().string() + "/bin/" + name;
}

// Runs a program to its end, at most `ms`; its output goes to `stem`.out and .err.
inline ProgramResult run_program(const std::string& stem, const std::string& program,
                                 const std::vector<std::string>& args, DWORD ms = 60000) {
  platform::ProcessOptions options;
  options.stdout_path = stem + ".out";
  options.stderr_path = stem + ".err";
  platform::Process p;
  ProgramResult r;
  if (!p.start(program, args, options)) return r;
  if (p.wait(ms) != WAIT_OBJECT_0) p.terminate(true);
  r.exit = static_cast<int>(p.exit_code());
  r.out = read_file(options.stdout_path);
  r.err = read_file(options.stderr_path);
  return r;
}

// Stops the spooler service of the test's root; a daemon that does not stop in
// time is killed (our own only: its pid comes from its service record).
inline void stop_spooler_daemon() {
  const int pid = platform::service_process_id(platform::kSpoolerServiceName);
  if (pid <= 0) return;
  SERVICE_STATUS status{};
  platform::control_service(platform::kSpoolerServiceName, SERVICE_CONTROL_STOP, &status);
  if (!wait_until([&] { return ::kill(pid, 0) != 0; }, 15000)) ::kill(pid, SIGKILL);
}

// The test monitor's files under a test root.
struct TestMonitorFiles {
  std::string dir;
  explicit TestMonitorFiles(const platform::TestRoot& root) : dir(root.path() + "/testmon") {}
  void script(const std::string& text) const { write_file(dir + "/script", text); }
  std::string calls() const { return read_file(dir + "/calls.log"); }
  std::string job_bytes(DWORD id) const { return read_file(dir + "/job-" + std::to_string(id) + ".bin"); }
  void release() const { write_file(dir + "/release", "go"); }
};

// Copies a module built beside the tests into System32 of the root.
inline void install_module(const std::string& built_name, const std::string& as_name) {
  platform::create_directories("C:\\Windows\\System32");
  std::filesystem::copy_file(platform::executable_dir() + "/" + built_name,
                             platform::to_native_path("C:\\Windows\\System32\\" + as_name),
                             std::filesystem::copy_options::overwrite_existing);
}

inline BOOL add_monitor(const std::u16string& name, const std::u16string& dll) {
  std::u16string n = name, env = u"Linux", d = dll;
  MONITOR_INFO_2W info{n.data(), env.data(), d.data()};
  return platform::AddMonitorW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

inline BOOL add_printer(const std::u16string& name, const std::u16string& port, const DEVMODEW* devmode = nullptr) {
  std::u16string n = name, p = port, d = u"Test Driver";
  PRINTER_INFO_2W info{};
  info.pPrinterName = n.data();
  info.pPortName = p.data();
  info.pDriverName = d.data();
  info.pDevMode = const_cast<DEVMODEW*>(devmode);
  HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (!h) return FALSE;
  platform::ClosePrinter(h);
  return TRUE;
}

// An open printer handle for a test.
struct Printer {
  HANDLE h = nullptr;
  explicit Printer(const std::u16string& name, ACCESS_MASK access = PRINTER_ACCESS_USE,
                   const DEVMODEW* devmode = nullptr) {
    PRINTER_DEFAULTSW defaults{nullptr, const_cast<DEVMODEW*>(devmode), access};
    platform::OpenPrinterW(name.c_str(), &h, &defaults);
  }
  ~Printer() {
    if (h) platform::ClosePrinter(h);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Submits `data` as one RAW job in pieces of `piece` bytes; its id, or 0.
  DWORD submit(const std::string& data, std::size_t piece = 4096) {
    std::u16string doc = u"test document", type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    DWORD id = platform::StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
    if (!id) return 0;
    for (std::size_t off = 0; off < data.size(); off += piece) {
      DWORD written = 0;
      DWORD n = static_cast<DWORD>(std::min(piece, data.size() - off));
      if (!platform::WritePrinter(h, data.data() + off, n, &written) || written != n) return 0;
    }
    return platform::EndDocPrinter(h) ? id : 0;
  }

  // Waits for the job's end; its outcome (result kUnknown after the deadline).
  platform::JobOutcome outcome(DWORD id, int ms = 20000) {
    platform::JobOutcome o;
    wait_until([&] { return platform::GetJobOutcome(h, id, &o) == TRUE; }, ms);
    return o;
  }

  // The job's status word, or nullopt when it is not in the queue.
  std::optional<DWORD> status(DWORD id, std::u16string* text = nullptr) {
    alignas(8) BYTE buf[4096];
    DWORD needed = 0;
    if (!platform::GetJobW(h, id, 1, buf, sizeof buf, &needed)) return std::nullopt;
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(buf);
    if (text) *text = info->pStatus ? info->pStatus : u"";
    return info->Status;
  }
};

inline std::string test_data(std::size_t n) {
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

}  // namespace spooler_test

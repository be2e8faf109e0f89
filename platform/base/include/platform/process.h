// Processes: start a program with an argument vector (never through a shell),
// wait with a time-out, read its exit code.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace platform {

struct ProcessOptions {
  // Extra or replaced environment variables for the child.
  std::map<std::string, std::string> environment;
  std::string working_directory;  // "" keeps the parent's
  bool detached = false;          // new session; not a child that dies with the parent's group
  // Redirections: "" keeps the parent's stream.
  std::string stdin_path;
  std::string stdout_path;
  std::string stderr_path;
};

class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();  // does not end the process; reaps it when it has ended

  // argv[0] is the program path. False (last error set) when it cannot be started;
  // a path that does not exist answers ERROR_FILE_NOT_FOUND.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const ProcessOptions& options = {});

  int pid() const { return pid_; }
  // Waits up to `ms`; WAIT_OBJECT_0 when it ended, WAIT_TIMEOUT otherwise.
  DWORD wait(DWORD ms);
  bool running();
  // STILL_ACTIVE while it runs; the exit status, or 128 + signal number.
  DWORD exit_code();
  // Sends SIGTERM (graceful) or SIGKILL.
  bool terminate(bool force = false);

 private:
  bool reap(bool block);
  int pid_ = -1;
  std::optional<DWORD> exit_;
};

int current_process_id();

// A process's priority classes, numbered as Windows numbers them.
inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
// Puts the running process into a priority class, best effort: the class becomes
// the nice value of the calling thread, which the threads it starts afterwards
// take over (so start-up code calls it first). False, with the last error set,
// for a number that is no class (ERROR_INVALID_PARAMETER) or a class the process
// may not take (a raise needs the privilege; ERROR_ACCESS_DENIED).
bool set_priority_class(DWORD priority_class);
// The absolute path of the running program.
std::string executable_path();
// The folder of the running program, without a trailing slash.
std::string executable_dir();

}  // namespace platform

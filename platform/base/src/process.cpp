// Starting programs with an argument vector, never through a shell.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

// Starts a child process and follows it through its pid and a cached exit code. start forks and
// learns through a pipe whether exec worked; wait, running and exit_code go through reap, which
// calls waitpid and keeps the result. A positive pid_ with an empty exit_ means a child not yet
// collected, and start, terminate and the destructor decide by that pair. The free functions deal
// with the current process: its id, priority and executable path.
extern char** environ;

namespace platform {

namespace {

// O_CLOEXEC closes this descriptor on exec, while the copy that dup2 makes lacks the flag and
// stays open for the program. The mode matters only when O_CREAT makes the file.
int open_redirect(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC, 0644);
}

}  // namespace

Process::~Process() {
  // Collects a child that has already ended, so that it does not stay a zombie. One that still
  // runs is neither killed nor waited for.
  if (pid_ > 0 && !exit_) reap(false);
}

bool Process::start(const std::string& program, const std::vector<std::string>& args,
                    const ProcessOptions& options) {
  // Looks at the cached state alone: a child that has ended but was not yet reaped still counts as
  // busy, until wait, running or exit_code collects it.
  if (pid_ > 0 && !exit_) {
    set_last_error(ERROR_BUSY);
    return false;
  }
  if (::access(program.c_str(), X_OK) != 0) {
    set_last_error(errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return false;
  }
  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv_store, so they are taken once it is complete; a
  // later push_back there could move the strings and leave them dangling. execve needs the closing
  // null.
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child's environment: ours with the options' entries replaced or added.
  std::vector<std::string> env_store;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    std::string key = entry.substr(0, eq);
    if (options.environment.count(key)) continue;
    env_store.push_back(std::move(entry));
  }
  for (auto& [k, v] : options.environment) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A pipe that closes on a successful exec tells the parent whether exec worked.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) {
    set_last_error_from_errno(errno);
    return false;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    set_last_error_from_errno(errno);
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  // argv and envp are ready before the fork, so the child need not build them in a process where
  // only the forking thread lives on and locks held by others stay held.
  if (pid == 0) {
    ::close(status_pipe[0]);
    // A new session has no controlling terminal, so a hang-up or Ctrl-C there does not reach the
    // child.
    if (options.detached) ::setsid();
    auto redirect = [&](const std::string& path, int flags, int target) {
      if (path.empty()) return true;
      int fd = open_redirect(path, flags);
      if (fd < 0) return false;
      ::dup2(fd, target);
      ::close(fd);
      return true;
    };
    int err = 0;
    // With O_APPEND, stdout and stderr may name the same file: each write lands at its end instead
    // of over the other's output.
    if (!redirect(options.stdin_path, O_RDONLY, 0) ||
        !redirect(options.stdout_path, O_WRONLY | O_CREAT | O_APPEND, 1) ||
        !redirect(options.stderr_path, O_WRONLY | O_CREAT | O_APPEND, 2)) {
      err = errno;
    } else if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
      err = errno;
    } else {
      // Signals blocked or ignored by the parent's threads are not the child's business.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::execve(program.c_str(), argv.data(), envp.data());
      err = errno;
    }
    // Reached only after a failed redirect, chdir or exec. The parent gets the errno through the
    // pipe, and _exit leaves without flushing stdio buffers inherited from it.
    ssize_t ignored = ::write(status_pipe[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  // The parent's write end has to be closed before this read, or end of file would never come
  // after a successful exec.
  int child_err = 0;
  ssize_t n;
  do {
    n = ::read(status_pipe[0], &child_err, sizeof child_err);
  } while (n < 0 && errno == EINTR);
  ::close(status_pipe[0]);
  pid_ = pid;
  exit_.reset();
  // A whole int means that the child reported a failure and is about to exit, so the blocking reap
  // is short. Zero bytes mean that exec closed the pipe.
  if (n == sizeof child_err) {
    reap(true);
    pid_ = -1;
    set_last_error_from_errno(child_err);
    return false;
  }
  return true;
}

// Answers true when nothing is left to wait for, and false only when a non-blocking look finds the
// child still running. The stored result also prevents a second waitpid on a pid the system may
// have given away.
bool Process::reap(bool block) {
  if (pid_ <= 0) return true;
  if (exit_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    if (WIFEXITED(status)) {
      exit_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // Follows the shells' convention: a child killed by SIGKILL (9) gives 137.
      exit_ = static_cast<DWORD>(128 + WTERMSIG(status));
    } else {
      exit_ = ERROR_GEN_FAILURE;
    }
    return true;
  }
  if (r < 0) {
    exit_ = ERROR_GEN_FAILURE;  // not our child any more
    return true;
  }
  return false;
}

DWORD Process::wait(DWORD ms) {
  if (pid_ <= 0) return WAIT_OBJECT_0;
  if (reap(false)) return WAIT_OBJECT_0;
  if (ms == INFINITE) {
    reap(true);
    return WAIT_OBJECT_0;
  }
  // A pidfd wakes exactly when the child ends.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Each turn reaps first and checks the time second, so an early or interrupted poll costs just
  // another turn. Without a pidfd the loop sleeps in steps of at most 10 ms.
  while (true) {
    if (reap(false)) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
  if (fd >= 0) ::close(fd);
  return exit_ ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

bool Process::running() { return pid_ > 0 && !reap(false); }

DWORD Process::exit_code() {
  if (pid_ <= 0 && !exit_) return ERROR_INVALID_HANDLE;
  if (!reap(false)) return STILL_ACTIVE;
  return *exit_;
}

bool Process::terminate(bool force) {
  // Once the child is reaped its pid may belong to another process, so no signal is sent; until
  // then the pid stays reserved for it.
  if (pid_ <= 0 || exit_) return false;
  return ::kill(pid_, force ? SIGKILL : SIGTERM) == 0;
}

int current_process_id() { return static_cast<int>(::getpid()); }

bool set_priority_class(DWORD priority_class) {
  static const struct {
    DWORD priority_class;
    int nice_value;
  } kClasses[] = {{IDLE_PRIORITY_CLASS, 19},        {BELOW_NORMAL_PRIORITY_CLASS, 10},
                  {NORMAL_PRIORITY_CLASS, 0},       {ABOVE_NORMAL_PRIORITY_CLASS, -5},
                  {HIGH_PRIORITY_CLASS, -10},       {REALTIME_PRIORITY_CLASS, -20}};
  for (const auto& c : kClasses) {
    if (c.priority_class != priority_class) continue;
    // Lowering the nice value normally needs a privilege, so the classes above normal can end in
    // ERROR_ACCESS_DENIED.
    if (::setpriority(PRIO_PROCESS, 0, c.nice_value) == 0) return true;
    set_last_error(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return false;
  }
  set_last_error(ERROR_INVALID_PARAMETER);
  return false;
}

std::string executable_path() {
  char buf[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length. A failure
  // gives an empty path, which executable_dir turns into ".".
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string executable_dir() {
  std::string p = executable_path();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

}  // namespace platform

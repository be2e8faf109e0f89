// Double-fork start of a detached program, with exec failures reported back to the
// caller through a close-on-exec pipe.
#include "platform/detached_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/errors.h"

namespace platform {
namespace {

// Starts programs detached from the caller, checks whether a process still lives and cuts command
// lines into words. spawn_detached prepares the argument and environment arrays, forks twice, then
// learns from a single pipe the new pid and whether execve failed. read_full and write_full move
// those fixed-size values, and end of file on the pipe is itself an answer. The service manager
// feeds it words from split_command_line and watches the returned pid with process_alive.
bool read_full(int fd, void* buf, std::size_t n) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t k = ::read(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void write_full(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

}  // namespace

pid_t spawn_detached(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  // Everything the child needs is prepared before fork (no allocation after it).
  std::vector<std::string> argv_s;
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside argv_s, so they are taken once that vector is
  // complete; growing it later would leave them dangling.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    // Cut at the first '=': A=b=c gives the name A and the value b=c.
    const char* eq = std::strchr(*e, '=');
    if (eq) merged[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
  }
  // The service host's variables belong to the process it starts as a service;
  // every other program starts without them.
  merged.erase("ORVANTA_SERVICE_NAME");
  merged.erase("ORVANTA_SERVICE_ARGS");
  // Merged after the two erasures, so a caller that passes those variables itself, as the service
  // manager does, still gets them through.
  for (auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_s;
  for (auto& [k, v] : merged) env_s.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  // pipe: the grandchild's pid, then (only on exec failure) its errno.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    set_last_error_from_errno(errno);
    return -1;
  }
  pid_t mid = ::fork();
  if (mid < 0) {
    set_last_error_from_errno(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (mid == 0) {
    ::close(fds[0]);
    ::setsid();
    // The middle process exits at once, so the grandchild is adopted elsewhere and the caller has
    // no zombie of it to collect later.
    pid_t child = ::fork();
    if (child < 0) _exit(1);
    if (child > 0) {
      write_full(fds[1], &child, sizeof child);
      _exit(0);
    }
    // The grandchild: default signals, stdin and stdout to /dev/null.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      // A number of 2 or less means a standard stream was closed on entry and /dev/null took its
      // place; it must stay open.
      if (null_fd > 2) ::close(null_fd);
    }
    ::execve(argv[0], argv.data(), envp.data());
    int err = errno;
    write_full(fds[1], &err, sizeof err);
    _exit(127);
  }
  ::close(fds[1]);
  pid_t child = -1;
  bool got_pid = read_full(fds[0], &child, sizeof child);
  int err = 0;
  // Waits until execve is decided: success closes the last write end through close-on-exec, so the
  // read meets end of file and returns false; failure delivers the errno.
  bool exec_failed = got_pid && read_full(fds[0], &err, sizeof err);
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(mid, &status, 0) < 0 && errno == EINTR) {
  }
  // End of file before a pid means the second fork failed.
  if (!got_pid) {
    set_last_error(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  if (exec_failed) {
    set_last_error(err == ENOENT || err == EACCES || err == ENOEXEC ? ERROR_FILE_NOT_FOUND : win32_from_errno(err));
    return -1;
  }
  return child;
}

bool process_alive(pid_t pid) {
  if (pid <= 0) return false;
  // Only ESRCH proves the process gone; EPERM means it exists under another user.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A zombie has ended: its state letter in /proc/<pid>/stat is Z (or X).
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The program name stands in parentheses and may itself hold blanks or ')', so the last one
  // counts: in "42 (a) b) S 1" the state S is two characters after it.
  auto close_paren = line.rfind(')');
  if (close_paren == std::string::npos || close_paren + 2 >= line.size()) return true;
  char state = line[close_paren + 2];
  return state != 'Z' && state != 'X';
}

// Quotes group blanks and are dropped, with no escape character: "a b"c d gives the words a bc and
// d. A pair of quotes alone gives an empty word, and an unclosed quote runs to the end of the
// line.
std::vector<std::string> split_command_line(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        word += line[i];
      }
      ++i;
    }
    out.push_back(word);
  }
  return out;
}

}  // namespace platform

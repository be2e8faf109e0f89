#include "testkit/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/wait.h"

namespace testkit {

ScopedProcess::~ScopedProcess() {
  if (pid() > 0 && running()) {
    terminate(true);
    wait(60000);
  }
}

Descendants::Descendants() : spared_(RunningChildren()) {
  ::prctl(PR_GET_CHILD_SUBREAPER, &was_subreaper_);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

Descendants::~Descendants() {
  // A killed server's own children come to this process in turn: repeat until
  // none is left.
  for (int round = 0; round < 10; ++round) {
    std::vector<pid_t> children = RunningChildren();
    std::erase_if(children, [&](pid_t child) { return std::ranges::find(spared_, child) != spared_.end(); });
    if (children.empty()) break;
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) WaitExit(child, 60000);
  }
  // Reap what ended by itself.
  int status = 0;
  while (::waitpid(-1, &status, WNOHANG) > 0) {
  }
  // The next test of this process gets its orphans' parent back as it was: a
  // program it kills must not linger here as a zombie that still answers kill(0).
  ::prctl(PR_SET_CHILD_SUBREAPER, was_subreaper_);
}

std::vector<pid_t> RunningChildren() {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && state != "Z") children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const platform::ProcessOptions& options) {
  ScopedProcess p;
  EXPECT_TRUE(p.start(program, args, options)) << program;
  EXPECT_EQ(p.wait(60000), WAIT_OBJECT_0);
  return static_cast<int>(p.exit_code());
}

std::optional<int> WaitExit(pid_t pid, int ms) {
  std::optional<int> code;
  WaitUntil(
      [&] {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code.has_value() || r < 0;
      },
      ms);
  return code;
}

std::optional<int> NextDescendantExit(int ms, pid_t except) {
  std::optional<int> code;
  WaitUntil(
      [&] {
        int status = 0;
        const pid_t r = ::waitpid(-1, &status, WNOHANG);
        if (r > 0 && r != except) code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return code.has_value() || r < 0;
      },
      ms);
  return code;
}

}  // namespace testkit

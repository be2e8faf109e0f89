#include "testkit/child_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "testkit/wait.h"

namespace testkit {

int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const platform::ProcessOptions& options) {
  platform::Process p;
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

}  // namespace testkit

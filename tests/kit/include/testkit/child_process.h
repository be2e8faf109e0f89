// Programs of the build run by a test as processes of their own: a run to its
// end, and the end of a child (or of a detached descendant handed to the test
// process as its subreaper), each waited for with a deadline. Every process a
// test starts ends with the test, however the test ends: a ScopedProcess is
// killed with its object, and Descendants kills what the test's programs
// started in their turn (servers started on demand, services) and is left over.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace testkit {

// A process the test runs beside itself: killed (and reaped) with the object
// when it still runs, so a failed assertion leaves nothing behind.
class ScopedProcess : public platform::Process {
 public:
  ScopedProcess() = default;
  ~ScopedProcess();
};

// Makes the test process the subreaper of everything its children start (a
// detached server or service comes to it when its starter ends); at its end,
// kills and reaps every child of the test process still running, but for those
// that ran already when it was made (a suite's own X server, say).
class Descendants {
 public:
  Descendants();
  ~Descendants();
  Descendants(const Descendants&) = delete;
  Descendants& operator=(const Descendants&) = delete;

 private:
  std::vector<pid_t> spared_;
  int was_subreaper_ = 0;
};

// The children of this process that still run (zombies not counted).
std::vector<pid_t> RunningChildren();

// Runs `program` with `options` to its end (at most a minute); its exit code.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const platform::ProcessOptions& options);

// The exit code of process `pid` within `ms` (128 + the signal for one that a
// signal ended); nullopt when it did not end in time or is not this process's
// to wait for.
std::optional<int> WaitExit(pid_t pid, int ms);

// The exit code of the next descendant of this process (not `except`) that ends
// within `ms`; nullopt when none does. A server the object layer started comes to
// the test process once it has made itself its children's subreaper.
std::optional<int> NextDescendantExit(int ms, pid_t except = -1);

}  // namespace testkit

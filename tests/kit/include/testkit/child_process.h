// Programs of the build run by a test as processes of their own: a run to its
// end, and the end of a child (or of a detached descendant handed to the test
// process as its subreaper), each waited for with a deadline.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace testkit {

// Runs `program` with `options` to its end (at most a minute); its exit code.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const platform::ProcessOptions& options);

// The exit code of process `pid` within `ms` (128 + the signal for one that a
// signal ended); nullopt when it did not end in time or is not this process's
// to wait for.
std::optional<int> WaitExit(pid_t pid, int ms);

}  // namespace testkit

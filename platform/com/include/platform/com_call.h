// What a method learns about the call it runs for another process.
#pragma once
#include <optional>

#include "platform/peer_check.h"
#include "platform/sync.h"

namespace platform::com {

// The cancellation of the call this thread runs for a caller in another process:
// a manual-reset event, set once that caller's connection ends (it closed it, or
// its process died). A method that waits on something else (a queue, a device)
// adds it to its waits and ends promptly when it is set, so a dead caller holds
// no thread and nothing the call would keep. Null on a thread that runs no call
// of another process (a call within the process cannot be cancelled this way).
Waitable* call_cancellation();

// Who made the call this thread runs for another process: the credentials the
// kernel gave for the caller's end of the connection (its user and group, and the
// process that connected). Empty on a thread that runs no call of another process,
// so a method tells a caller in its own process from a remote one.
std::optional<PeerCredentials> call_caller();

}  // namespace platform::com

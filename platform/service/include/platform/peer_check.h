// Who may talk to a local socket of this process: the peer's credentials, read from
// the kernel (SO_PEERCRED), must be the same user as this process, root, or a member
// of the one group the process is configured with. Everyone else is refused.
#pragma once
#include <sys/types.h>

#include <optional>

#include "platform/access_group.h"  // the group let in besides the same user and root

namespace platform {

struct PeerCredentials {
  pid_t pid = -1;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// The credentials of the process at the other end of the connected socket `fd`.
std::optional<PeerCredentials> peer_credentials(int fd);

// True when the peer on `fd` may use this process's objects or services.
bool peer_allowed(int fd);

}  // namespace platform

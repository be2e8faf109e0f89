// Who besides the owner may use an installation: the one access group. Members
// of it may talk to the local sockets (platform/peer_check.h) and read the machine
// root's state files, which everybody else is kept out of.
#pragma once
#include <sys/types.h>

#include <optional>

#include "platform/files.h"

namespace platform {

// The group whose members are let in besides the same user and root. By default
// none; the environment variable ORVANTA_ACCESS_GROUP (a group name or number)
// sets it for a process, set_access_group() overrides that.
void set_access_group(std::optional<gid_t> group);
std::optional<gid_t> access_group();

// The access of a state file of the machine root (the registry store, a service's
// status): the owner reads and writes it (0600); with an access group that group
// reads it as well (0640). Only the owner ever writes it.
FileAccess state_file_access();

// Gives the open regular file `fd` the access `access` when this process owns it
// (set explicitly, so the umask plays no part; a group this process may not give
// the file to is left as it is). False when the mode cannot be set.
bool apply_file_access(int fd, const FileAccess& access);

}  // namespace platform

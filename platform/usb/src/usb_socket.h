// Sequential-packet Unix sockets by path, for both sides of a USB pipe. A socket
// path longer than the address field holds is reached through the folder's
// descriptor (/proc/self/fd/<n>/<name>), so a deep machine root still works.
#pragma once
#include <string>

#include "platform/wintypes.h"

namespace platform::usb_detail {

// A connected socket (blocking connect, then non-blocking), or -1 with errno set.
int connect_seqpacket(const std::string& path);
// A listening non-blocking socket bound at `path` (a stale socket file there is
// replaced), or -1 with errno set.
int listen_seqpacket(const std::string& path);
// True when `path` exists and is a socket.
bool is_socket(const std::string& path);
// Sets O_NONBLOCK; false on failure.
bool set_nonblocking(int fd);

}  // namespace platform::usb_detail

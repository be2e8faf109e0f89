// The reachability test: one ICMP echo to an IPv4 address.
//
// Unprivileged processes may send echoes through an ICMP datagram socket where
// the system allows it (net.ipv4.ping_group_range holds the process's group);
// otherwise a raw ICMP socket is used, which needs the right to open raw sockets.
// When neither is possible the test is "not available", which callers treat as
// they would a machine without an ICMP library.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

enum class PingResult {
  reply,          // an echo reply with the same data came in time
  no_reply,       // none came in time (or the address is unreachable)
  not_available,  // this process cannot send ICMP echoes
};

enum class PingMethod {
  automatic,  // datagram socket, else raw socket
  datagram,   // only an ICMP datagram socket
  raw,        // only a raw ICMP socket
};

// Sends one echo request with `data` (at most 1024 bytes) to `ip` (host byte
// order) and waits up to `timeout_ms` for its reply.
PingResult ping_ipv4(std::uint32_t ip, std::string_view data, DWORD timeout_ms,
                     PingMethod method = PingMethod::automatic);

}  // namespace platform

// The reachability test by ICMP echo (see tavo_ping.h).
#include "links/tcp/tavo_ping.h"

#include <string_view>

#include "platform/net.h"

CPing& CPing::GetInstance() {
  static CPing ping;
  return ping;
}

void CPing::SetProbe(Probe probe) {
  std::lock_guard guard(lock_);
  probe_ = std::move(probe);
}

bool CPing::Ping(const char* host) {
  if (!host) return true;
  std::uint32_t ip = 0;
  if (auto dotted = platform::parse_ipv4(host)) {
    ip = *dotted;
  } else if (!platform::resolve_host(host, &ip)) {
    return true;
  }
  Probe probe;
  {
    std::lock_guard guard(lock_);
    probe = probe_;
  }
  // The request is the text with its terminating zero: 32 bytes.
  const std::string_view data(kRequestText, std::char_traits<char>::length(kRequestText) + 1);
  const platform::PingResult result = probe ? probe(ip) : platform::ping_ipv4(ip, data, kTimeoutMs);
  return result != platform::PingResult::no_reply;
}

// The echo test on loopback, by each method the system allows.
#include <gtest/gtest.h>

#include "platform/ping.h"

namespace platform {
namespace {

TEST(Ping, LoopbackAnswersOrTheTestIsNotAvailable) {
  const std::string_view data("Ping Request Data From Orvanta!\0", 32);
  for (PingMethod m : {PingMethod::automatic, PingMethod::datagram, PingMethod::raw}) {
    for (std::uint32_t ip : {0x7F000001u, 0x7F000005u}) {
      const PingResult r = ping_ipv4(ip, data, 5000, m);
      EXPECT_NE(r, PingResult::no_reply) << static_cast<int>(m) << " " << ip;
    }
  }
  // Whatever the system allows, the automatic choice is available when either is.
  const bool any = ping_ipv4(0x7F000001u, data, 5000, PingMethod::datagram) == PingResult::reply ||
                   ping_ipv4(0x7F000001u, data, 5000, PingMethod::raw) == PingResult::reply;
  EXPECT_EQ(ping_ipv4(0x7F000001u, data, 5000) == PingResult::reply, any);
}

}  // namespace
}  // namespace platform

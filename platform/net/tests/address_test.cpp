// Address texts and host look-ups. Only loopback addresses and names that need
// no name server are used.
#include <gtest/gtest.h>

#include "platform/net.h"

namespace platform {
namespace {

// Checks the conversion between address text and host-order numbers, and look-ups that need no
// name server. Parsing must refuse spaces, hex, missing or extra parts and over-long parts, giving
// an empty optional. Failed look-ups must all leave WSAHOST_NOT_FOUND.
TEST(Ipv4Text, ParsesOnlyFourDecimalParts) {
  const struct {
    const char* text;
    std::optional<std::uint32_t> ip;
  } cases[] = {
      {"127.0.0.1", 0x7F000001u}, {"0.0.0.0", 0u},        {"255.255.255.255", 0xFFFFFFFFu},
      {"10.1.2.3", 0x0A010203u},  {"1.2.3", {}},          {"1.2.3.4.5", {}},
      {"256.1.1.1", {}},          {"1.2.3.4 ", {}},       {" 1.2.3.4", {}},
      {"1..3.4", {}},             {"0x7f.0.0.1", {}},     {"1.2.3.-4", {}},
      {"0001.2.3.4", {}},         {"", {}},               {"localhost", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ipv4(c.text), c.ip) << c.text;
  EXPECT_EQ(format_ipv4(0x7F000002u), "127.0.0.2");
  EXPECT_EQ(format_ipv4(0xC0A8010Au), "192.168.1.10");
}

TEST(ResolveHost, DottedAddressesNeedNoLookupAndLocalhostIsFound) {
  std::uint32_t ip = 0;
  ASSERT_TRUE(resolve_host("127.0.0.2", &ip));
  EXPECT_EQ(ip, 0x7F000002u);
  ASSERT_TRUE(resolve_host("localhost", &ip)) << wsa_last_error();
  // Only the first byte is checked, so any 127.x.x.x address for localhost passes.
  EXPECT_EQ(ip >> 24, 127u);
  std::string name;
  ASSERT_TRUE(reverse_lookup(0x7F000001u, &name)) << wsa_last_error();
  EXPECT_FALSE(name.empty());
}

TEST(ResolveHost, BadAndReservedNamesFailWithoutAnyLookup) {
  for (const char* host : {"no.such.host.invalid", "INVALID", "x.invalid.", "bad host!", "", "-x", "a/b", "1.2.3.4.5x"}) {
    std::uint32_t ip = 7;
    // Cleared on each round, so a number left by the previous host cannot satisfy the check.
    set_last_error(0);
    EXPECT_FALSE(resolve_host(host, &ip)) << host;
    EXPECT_EQ(wsa_last_error(), WSAHOST_NOT_FOUND) << host;
  }
  std::uint32_t ip;
  // One character over the 253 a DNS name may have as text, and a single label far beyond the
  // limit of 63.
  EXPECT_FALSE(resolve_host(std::string(254, 'a'), &ip));
  EXPECT_EQ(wsa_last_error(), WSAHOST_NOT_FOUND);
}

}  // namespace
}  // namespace platform

// One ICMP echo over a datagram or raw ICMP socket (see ping.h).
#include "platform/ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "platform/wake_signal.h"

namespace platform {
namespace {

// Builds an ICMP echo request, sends it and reads packets until the matching reply comes or the
// time is up. ping_ipv4 picks the socket and echo does the exchange on it; the `raw` flag tells
// echo whether an IP header must be stripped and whether the identifier can be compared. A packet
// that does not match is skipped without extending the wait.
constexpr std::size_t kMaxData = 1024;
constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;

// The Internet checksum of `data`.
std::uint16_t checksum(const std::string& data) {
  // Adds big-endian 16-bit words, an odd last byte counting as the high half, then folds the
  // carries back in and inverts. Header 08 00 00 00 00 01 00 02 with data "a" gives 0x0800 + 1 + 2
  // + 0x6100 = 0x6903, so the result is 0x96FC.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2)
    sum += (static_cast<std::uint8_t>(data[i]) << 8) | static_cast<std::uint8_t>(data[i + 1]);
  if (data.size() % 2) sum += static_cast<std::uint8_t>(data.back()) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Closes the descriptor on every way out of ping_ipv4. A negative value, from a socket that could
// not be opened, is held but not closed; copying is barred as it would close twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Sends the echo on `fd` and waits for its reply. `raw`: replies come with their
// IP header, and every ICMP message of the machine arrives (so also other
// processes' replies and our own request on loopback).
PingResult echo(int fd, bool raw, std::uint32_t ip, std::string_view data, DWORD timeout_ms) {
  std::random_device random;
  // Random per call, so that a late reply to an earlier echo is unlikely to be taken for this one.
  const std::uint16_t id = static_cast<std::uint16_t>(random());
  const std::uint16_t seq = static_cast<std::uint16_t>(random());
  std::string packet(8, '\0');
  packet[0] = static_cast<char>(kEchoRequest);
  packet[4] = static_cast<char>(id >> 8);
  packet[5] = static_cast<char>(id & 0xFF);
  packet[6] = static_cast<char>(seq >> 8);
  packet[7] = static_cast<char>(seq & 0xFF);
  packet.append(data);
  // Must run after the data is appended and while bytes 2 and 3 are still zero, since the sum
  // covers the whole message.
  const std::uint16_t sum = checksum(packet);  // a datagram socket puts in its own
  packet[2] = static_cast<char>(sum >> 8);
  packet[3] = static_cast<char>(sum & 0xFF);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(ip);
  if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    return PingResult::no_reply;

  using Clock = std::chrono::steady_clock;
  // One fixed deadline for the whole loop: on a raw socket, a stream of foreign packets would
  // otherwise restart the wait again and again.
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buffer[1500 + kMaxData];
  for (;;) {
    // Rounded up, so a remaining 0.3 ms still waits 1 ms and does not end the test early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return PingResult::no_reply;
    if (wait_fd(fd, POLLIN, static_cast<DWORD>(left), nullptr) != FdWait::ready) return PingResult::no_reply;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      // The socket does not block, so a wake-up with nothing to read just goes back to waiting.
      if (errno == EAGAIN || errno == EINTR) continue;
      return PingResult::no_reply;  // an ICMP error for our echo (unreachable)
    }
    std::string_view reply(buffer, static_cast<std::size_t>(n));
    if (raw) {
      if (reply.empty()) continue;
      // The low four bits of the first byte are the header length in 32-bit words: 0x45 gives 5 *
      // 4 = 20 bytes.
      const std::size_t header = (static_cast<std::uint8_t>(reply[0]) & 0x0F) * 4u;
      if (reply.size() < header) continue;
      reply.remove_prefix(header);
    }
    if (reply.size() < 8 || from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
    // Drops our own request, which a raw socket also sees on loopback: same address, number and
    // data, but type 8.
    if (static_cast<std::uint8_t>(reply[0]) != kEchoReply) continue;
    const std::uint16_t rseq = static_cast<std::uint16_t>((static_cast<std::uint8_t>(reply[6]) << 8) |
                                                          static_cast<std::uint8_t>(reply[7]));
    const std::uint16_t rid = static_cast<std::uint16_t>((static_cast<std::uint8_t>(reply[4]) << 8) |
                                                         static_cast<std::uint8_t>(reply[5]));
    // A datagram socket sets the identifier itself and delivers only its own replies.
    if (rseq != seq || (raw && rid != id)) continue;
    if (reply.substr(8) == data) return PingResult::reply;
  }
}

}  // namespace

PingResult ping_ipv4(std::uint32_t ip, std::string_view data, DWORD timeout_ms, PingMethod method) {
  if (data.size() > kMaxData) return PingResult::no_reply;
  // The raw socket is tried only when the datagram one cannot be opened; once that is open its
  // answer is final, even no_reply.
  if (method != PingMethod::raw) {
    Fd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (fd.get() >= 0) return echo(fd.get(), false, ip, data, timeout_ms);
    if (method == PingMethod::datagram) return PingResult::not_available;
  }
  Fd fd(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
  if (fd.get() < 0) return PingResult::not_available;
  return echo(fd.get(), true, ip, data, timeout_ms);
}

}  // namespace platform

// The simulated device's TCP/IP side seen from a plain socket peer playing the
// server: only loopback addresses, the info block and the connection back from
// the device's own address, framing of the server's telegrams (a pad byte after
// an odd-length data block included) and the answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "sim/device_core.h"
#include "sim/tcp_device.h"

namespace {

// A loopback address of this test process (tests run in parallel).
std::string Address(int n) {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(1 + pid % 250) + "." + std::to_string(pid / 250 % 250) + "." + std::to_string(n);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string Read(int fd, int ms = 3000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return "";
  char buffer[256];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "<closed>";
}

// The device at `address` on a free port of it in place of 1045, which a test
// cannot count on; *where is the device's socket address.
bool OnFreePort(const std::string& address, sim::TcpDeviceOptions* options, sockaddr_in* where) {
  options->address = address;
  Fd probe{::socket(AF_INET, SOCK_STREAM, 0)};
  *where = {};
  where->sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &where->sin_addr);
  if (::bind(probe.fd, reinterpret_cast<sockaddr*>(where), sizeof *where) != 0) return false;
  socklen_t len = sizeof *where;
  ::getsockname(probe.fd, reinterpret_cast<sockaddr*>(where), &len);
  options->port = ntohs(where->sin_port);
  return true;
}

TEST(TcpDeviceTest, OnlyLoopbackAddressesAreTaken) {
  sim::DeviceCore core;
  for (const char* address : {"10.0.0.1", "192.168.1.20", "0.0.0.0", "not an address"}) {
    sim::TcpDeviceOptions options;
    options.address = address;
    sim::TcpDevice device(core, options);
    std::string error;
    EXPECT_FALSE(device.Start(&error)) << address;
    EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
  }
}

TEST(TcpDeviceTest, InfoBlockConnectionBackFramingAndAnswers) {
  // The server's receive port.
  Fd listener{::socket(AF_INET, SOCK_STREAM, 0)};
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ASSERT_EQ(::listen(listener.fd, 4), 0);
  socklen_t len = sizeof any;
  ::getsockname(listener.fd, reinterpret_cast<sockaddr*>(&any), &len);
  const std::uint16_t receivePort = ntohs(any.sin_port);

  sim::DeviceCore core;
  sim::TcpDeviceOptions options;
  sockaddr_in devAddr{};
  ASSERT_TRUE(OnFreePort(Address(7), &options, &devAddr));
  sim::TcpDevice device(core, options);
  std::string error;
  ASSERT_TRUE(device.Start(&error)) << error;

  Fd control{::socket(AF_INET, SOCK_STREAM, 0)};
  ASSERT_EQ(::connect(control.fd, reinterpret_cast<sockaddr*>(&devAddr), sizeof devAddr), 0);
  std::string info = "ORVANTA_TCP_INFO";
  info += static_cast<char>(receivePort >> 8);
  info += static_cast<char>(receivePort & 0xFF);
  info += std::string("\x01\x00\x01\x00\x23\x40", 6);
  ASSERT_EQ(::send(control.fd, info.data(), info.size(), 0), 24);
  EXPECT_EQ(Read(control.fd), "ORVANTA_OK");

  // The device connects back from its own address.
  sockaddr_in peer{};
  len = sizeof peer;
  Fd back{::accept(listener.fd, reinterpret_cast<sockaddr*>(&peer), &len)};
  ASSERT_GE(back.fd, 0);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  EXPECT_EQ(std::string(text), options.address);

  // A write of a data block with odd length 3 and its pad byte, then a type-0
  // read: two telegrams, each answered; each reply comes on the connection back
  // and waits for the server's answer.
  const std::string write = std::string("\xD0T\x01\x02\x07\x10\x00\x03" "abc", 11) + std::string(1, '\0');
  const std::string read = std::string("\x90q\x01\x02\x00\x33", 6);
  for (const std::string& telegram : {write, read}) {
    ASSERT_EQ(::send(control.fd, telegram.data(), telegram.size(), 0), static_cast<ssize_t>(telegram.size()));
    EXPECT_EQ(Read(control.fd), "ORVANTA_OK");
    const std::string reply = Read(back.fd);
    ASSERT_GE(reply.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(reply[2]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(reply[3]), 0x01);
    ASSERT_EQ(::send(back.fd, "ORVANTA_OK", 10, 0), 10);
  }
  ASSERT_TRUE(device.WaitFor([](const sim::TcpDevice& d) { return d.GetCounters().answersReceived == 2; }, 3000));
  ASSERT_EQ(device.GetTelegrams().size(), 2u);
  EXPECT_EQ(device.GetTelegrams()[0], sim::Bytes(write.begin(), write.end() - 1));
  EXPECT_EQ(device.GetTelegrams()[1], sim::Bytes(read.begin(), read.end()));
  device.Stop();
}

// A device that serves many jobs keeps only the newest of what it received: bytes,
// telegrams and the core's requests.
TEST(TcpDeviceTest, KeepsOnlyTheNewestOfWhatItReceived) {
  sim::DeviceCore core;
  std::string error;
  ASSERT_TRUE(core.ApplyScriptLine("silent on", &error)) << error;  // no answers, no connection back
  sim::TcpDeviceOptions options;
  sockaddr_in devAddr{};
  ASSERT_TRUE(OnFreePort(Address(8), &options, &devAddr));
  sim::TcpDevice device(core, options);
  ASSERT_TRUE(device.Start(&error)) << error;
  Fd control{::socket(AF_INET, SOCK_STREAM, 0)};
  ASSERT_EQ(::connect(control.fd, reinterpret_cast<sockaddr*>(&devAddr), sizeof devAddr), 0);

  // Pad bytes the device skips, then more telegrams than it keeps, the last one
  // told apart by its command code.
  const std::string read = std::string("\x90q\x01\x02\x00\x33", 6);
  const std::string last = std::string("\x90q\x01\x02\x00\x34", 6);
  const size_t telegrams = sim::TcpDevice::kTelegramsKept + 100;
  std::string stream(sim::TcpDevice::kReceivedKept, '\0');
  for (size_t i = 1; i < telegrams; ++i) stream += read;
  stream += last;
  for (size_t sent = 0; sent < stream.size();) {
    const ssize_t n = ::send(control.fd, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    sent += static_cast<size_t>(n);
  }
  const sim::Bytes lastBytes(last.begin(), last.end());
  ASSERT_TRUE(device.WaitFor(
      [&](const sim::TcpDevice& d) {
        const auto kept = d.GetTelegrams();
        return !kept.empty() && kept.back() == lastBytes;
      },
      120000));
  EXPECT_EQ(core.GetCounters().requests, static_cast<int>(telegrams));
  const auto kept = device.GetTelegrams();
  EXPECT_EQ(kept.size(), sim::TcpDevice::kTelegramsKept);
  EXPECT_EQ(kept.front(), sim::Bytes(read.begin(), read.end()));
  EXPECT_EQ(core.GetRequests().size(), sim::DeviceCore::kRequestsKept);
  const sim::Bytes received = device.GetReceivedBytes();
  ASSERT_EQ(received.size(), sim::TcpDevice::kReceivedKept);
  EXPECT_EQ(sim::Bytes(received.end() - 6, received.end()), lastBytes);
  device.Stop();
}

}  // namespace

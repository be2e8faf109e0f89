// TCP/IP framing: the length rule and the info-block test on any bytes, and a
// receiving connection framing a stream that arrives in pieces (over loopback).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/net.h"
#include "tavo_tel_mgr.h"
#include "links/tcp/tcp_connection.h"
#include "links/tcp/tcp_protocol.h"

namespace {

struct Line {
  platform::Socket sender;
  CTcpConnection receiver;
};

Line& TheLine() {
  static Line* line = [] {
    auto* l = new Line;
    platform::Socket listener;
    if (!listener.create() || !listener.bind({platform::INADDR_LOOPBACK_IP, 0}) || !listener.listen(1)) abort();
    platform::SocketAddress at;
    listener.local_address(&at);
    if (!l->sender.create() || !l->sender.connect(at, 5000)) abort();
    if (!listener.accept(&l->receiver.socket, nullptr, 5000)) abort();
    // Small pieces go out at once, without waiting for the peer's acknowledgement.
    const int on = 1;
    ::setsockopt(l->sender.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(l->receiver.socket.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return l;
  }();
  return *line;
}

// Empties both directions and starts the receiver afresh.
void Drain(Line& line) {
  BYTE buffer[4096];
  while (line.sender.recv(buffer, sizeof buffer, 0) > 0) {
  }
  while (line.receiver.socket.recv(buffer, sizeof buffer, 0) > 0) {
  }
  line.receiver.state = 1;
  line.receiver.pendingCount = 0;
  line.receiver.receivedCount = 0;
  line.receiver.expectedLength = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  TheLine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size_t length = 0;
  TcpTelegramLength(data, size, &length);
  MayBeTcpInfoBlock(data, size);

  // The stream in pieces: a length byte, then that many bytes, again and again.
  Line& line = TheLine();
  Drain(line);
  fuzz::Input in(data, size);
  std::vector<BYTE> telegram;
  for (int piece = 0; piece < 16 && !in.Empty(); ++piece) {
    const std::string_view bytes = in.Take(in.Byte() + 1u);
    if (line.sender.send(bytes) != static_cast<int>(bytes.size())) break;
    const size_t expected = line.receiver.receivedCount + bytes.size();
    bool open = true;
    // Each Receive takes what has arrived; a piece may arrive in parts.
    for (int tries = 0; tries < 8 && line.receiver.receivedCount < expected; ++tries) {
      const WORD result = line.receiver.Receive(&telegram, false);
      if (!CTcpConnection::Keeps(result)) {
        open = false;
        break;
      }
    }
    if (!open) break;
  }
  return 0;
}

// Bare socket round trips, the yardstick the benches set their figures beside: a
// peer thread that answers every request of a known size with an answer of a
// known size, over a Unix socket pair or a TCP connection on loopback (no delay
// on either end), and the client's side of one round trip.
#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// A TCP connection over loopback, both ends with no delay: true with the connecting
// end in `client` and the accepted one in `served`.
inline bool LoopbackTcpPair(int* client, int* served) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(listener, 1) != 0) {
    if (listener >= 0) ::close(listener);
    return false;
  }
  *client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (*client < 0 || ::connect(*client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(listener);
    return false;
  }
  *served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  if (*served < 0) return false;
  const int one = 1;
  ::setsockopt(*client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ::setsockopt(*served, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return true;
}

class BarePeer {
 public:
  // The peer reads the requests of `requestSizes` in turn, over and over, and
  // answers each with `answerBytes` bytes.
  static std::unique_ptr<BarePeer> Unix(std::vector<std::size_t> requestSizes, std::size_t answerBytes) {
    std::unique_ptr<BarePeer> p(new BarePeer);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
    p->client_ = sv[1];
    p->Serve(sv[0], std::move(requestSizes), answerBytes);
    return p;
  }
  static std::unique_ptr<BarePeer> Tcp(std::vector<std::size_t> requestSizes, std::size_t answerBytes) {
    std::unique_ptr<BarePeer> p(new BarePeer);
    int served = -1;
    if (!LoopbackTcpPair(&p->client_, &served)) return nullptr;
    p->Serve(served, std::move(requestSizes), answerBytes);
    return p;
  }

  ~BarePeer() {
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    if (peer_.joinable()) peer_.join();
    if (served_ >= 0) ::close(served_);
    if (client_ >= 0) ::close(client_);
  }
  BarePeer(const BarePeer&) = delete;
  BarePeer& operator=(const BarePeer&) = delete;

  int fd() const { return client_; }

  // Sends `out` and reads `in.size()` bytes of answer: true when both went through.
  bool RoundTrip(const std::string& out, std::string& in) const {
    return ::send(client_, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size()) &&
           ::recv(client_, in.data(), in.size(), MSG_WAITALL) == static_cast<ssize_t>(in.size());
  }

 private:
  BarePeer() = default;

  void Serve(int fd, std::vector<std::size_t> sizes, std::size_t answerBytes) {
    served_ = fd;
    peer_ = std::thread([fd, sizes = std::move(sizes), answerBytes] {
      std::string in, out(answerBytes, 'a');
      for (;;) {
        for (std::size_t size : sizes) {
          in.resize(size);
          if (::recv(fd, in.data(), size, MSG_WAITALL) != static_cast<ssize_t>(size) ||
              ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
            return;
          }
        }
      }
    });
  }

  int client_ = -1;
  int served_ = -1;
  std::thread peer_;
};

}  // namespace bench

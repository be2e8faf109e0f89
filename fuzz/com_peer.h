// A connection of the object layer with the fuzz input playing the other process:
// one end is a Connection as the runtime makes it, the other a plain socket the
// target writes the input into and reads the answers from.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connection.h"

namespace fuzz {

class ComPeer {
 public:
  explicit ComPeer(platform::com::Connection::RootHandler root = {}) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) abort();
    peer_ = sv[1];
    conn_ = platform::com::Connection::make(sv[0], std::move(root));
  }
  ~ComPeer() {
    if (peer_ >= 0) ::close(peer_);
  }
  ComPeer(const ComPeer&) = delete;
  ComPeer& operator=(const ComPeer&) = delete;

  platform::com::Connection& Conn() { return *conn_; }
  std::shared_ptr<platform::com::Connection> Shared() { return conn_; }

  void Start() {
    // The flag is shared: the connection may outlive the peer (a proxy holds it).
    conn_->start([closed = closed_](platform::com::Connection&) { *closed = true; });
  }
  // Writes every byte (answers that come back meanwhile are read and dropped).
  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      pollfd fds{peer_, POLLOUT | POLLIN, 0};
      if (::poll(&fds, 1, 1000) <= 0) return;
      if (fds.revents & POLLIN) DrainOnce();
      if (fds.revents & POLLOUT) {
        const ssize_t n = ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
          if (errno == EAGAIN) continue;
          return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
      } else if (fds.revents & (POLLERR | POLLHUP)) {
        return;
      }
    }
  }
  // Reads one whole message of the connection ([u32 length][kind][body]); false
  // when the connection ends first.
  bool ReadMessage(std::string* message) {
    std::uint32_t length = 0;
    if (!ReadExact(&length, sizeof length)) return false;
    message->assign(length, '\0');
    return ReadExact(message->data(), length);
  }
  // Ends the peer's sending: the connection sees the end once it reads past what
  // was written.
  void EndSending() { ::shutdown(peer_, SHUT_WR); }
  // Ends the peer's sending and waits until the connection has seen the end
  // (reading and dropping its answers meanwhile), then closes the peer.
  void Finish() {
    ::shutdown(peer_, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*closed_ && std::chrono::steady_clock::now() < until) {
      pollfd fds{peer_, POLLIN, 0};
      if (::poll(&fds, 1, 10) > 0 && !DrainOnce()) break;
    }
    while (!*closed_ && std::chrono::steady_clock::now() < until) {
      ::usleep(100);
    }
    ::close(peer_);
    peer_ = -1;
  }

 private:
  bool DrainOnce() {
    char buffer[4096];
    return ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT) > 0;
  }
  bool ReadExact(void* out, size_t count) {
    auto* p = static_cast<char*>(out);
    while (count > 0) {
      pollfd fds{peer_, POLLIN, 0};
      if (::poll(&fds, 1, 5000) <= 0) return false;
      const ssize_t n = ::recv(peer_, p, count, 0);
      if (n <= 0) return false;
      p += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  int peer_ = -1;
  std::shared_ptr<platform::com::Connection> conn_;
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace fuzz

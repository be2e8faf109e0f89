// The watch over idle connections (see read_poller.h).
#include "read_poller.h"

#include <errno.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <thread>

#include "connection.h"
#include "worker_pool.h"

namespace platform::com {

ReadPoller& ReadPoller::instance() {
  static ReadPoller* poller = new ReadPoller;  // lives as long as the process, like its thread
  return *poller;
}

ReadPoller::ReadPoller() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  if (epoll_ >= 0) std::thread([this] { run(); }).detach();
}

bool ReadPoller::park(int fd, Connection* conn) {
  if (epoll_ < 0) return false;
  // One shot: the socket is watched again only when its loop parks it again.
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.ptr = conn;
  if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) == 0) return true;
  return errno == ENOENT && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void ReadPoller::forget(int fd) {
  if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
}

void ReadPoller::run() {
  epoll_event events[64];
  for (;;) {
    int n = ::epoll_wait(epoll_, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) {
      auto* conn = static_cast<Connection*>(events[i].data.ptr);
      WorkerPool::instance().post([conn] { conn->resume_reader_loop(); });
    }
  }
}

}  // namespace platform::com

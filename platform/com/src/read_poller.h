// The watch over idle connections. A reader loop that finds no message waiting
// parks its connection here and gives its worker thread back: an idle connection
// holds a socket and no thread, however many there are. One thread per process
// waits (epoll) on every parked socket and, when input (or the connection's end)
// arrives, posts the connection's reader loop to a worker again.
#pragma once

namespace platform::com {

class Connection;

class ReadPoller {
 public:
  static ReadPoller& instance();
  // Resumes `conn`'s reader loop on a worker once `fd` has input or has ended; once.
  // The connection must live until then (its destructor waits for its loop).
  bool park(int fd, Connection* conn);
  // The socket leaves the watch (before it is closed).
  void forget(int fd);

 private:
  ReadPoller();
  void run();

  int epoll_ = -1;
};

}  // namespace platform::com

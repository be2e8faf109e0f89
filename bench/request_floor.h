// The least a request through the communication server can take: its six one-way
// hops, bare, with no processing anywhere. The send call goes to the server and its
// result comes back (a Unix stream socket), within it the telegram goes to the
// printer and the printer's acknowledgement comes back (TCP over loopback), and the
// receive call goes to the server and brings the answer back (the Unix socket).
//
// Two forms of the same hops with the same bytes: `ThreadRequestFloor` with the
// server and the printer as threads of this process (three round trips in a row,
// each against its own peer thread), and `ProcessRequestFloor` with client, server
// and printer as three processes, the server's side reading each call, passing the
// telegram on and answering, the printer's reading the telegram and acknowledging:
// the hops a request makes, between the processes it crosses.
#pragma once
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bare_round_trip.h"

namespace bench {

// The bytes of each hop.
struct RequestBytes {
  std::size_t call = 150;     // about an object call's message with a short telegram
  std::size_t result = 30;    // about a call's result without a string
  std::size_t telegram = 20;  // the request's telegram
  std::size_t ack = 10;       // the printer's acknowledgement
};

class ThreadRequestFloor {
 public:
  static std::unique_ptr<ThreadRequestFloor> Start(const RequestBytes& b) {
    std::unique_ptr<ThreadRequestFloor> f(new ThreadRequestFloor(b));
    f->sendCall_ = BarePeer::Unix({b.call}, b.result);
    f->line_ = BarePeer::Tcp({b.telegram}, b.ack);
    f->receiveCall_ = BarePeer::Unix({b.result}, b.call);
    if (!f->sendCall_ || !f->line_ || !f->receiveCall_) return nullptr;
    return f;
  }
  bool Request() {
    return sendCall_->RoundTrip(call_, resultIn_) && line_->RoundTrip(telegram_, ackIn_) &&
           receiveCall_->RoundTrip(result_, callIn_);
  }

 private:
  explicit ThreadRequestFloor(const RequestBytes& b)
      : call_(b.call, 'c'), result_(b.result, 'r'), telegram_(b.telegram, 't'), callIn_(b.call, '\0'),
        resultIn_(b.result, '\0'), ackIn_(b.ack, '\0') {}
  std::unique_ptr<BarePeer> sendCall_, line_, receiveCall_;
  std::string call_, result_, telegram_, callIn_, resultIn_, ackIn_;
};

class ProcessRequestFloor {
 public:
  static std::unique_ptr<ProcessRequestFloor> Start(const RequestBytes& b) {
    std::unique_ptr<ProcessRequestFloor> f(new ProcessRequestFloor(b));
    int calls[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, calls) != 0) return nullptr;
    f->client_ = calls[1];
    int lineServer = -1, linePrinter = -1;
    if (!LoopbackTcpPair(&lineServer, &linePrinter)) {
      ::close(calls[0]);
      if (lineServer >= 0) ::close(lineServer);
      return nullptr;
    }
    // The children use only what was made before the fork: no allocation after it.
    std::string telegram(b.telegram, 't'), ack(b.ack, 'a'), result(b.result, 'r'), answer(b.call, 'c');
    std::string in(std::max({b.call, b.result, b.telegram, b.ack}), '\0');
    f->printer_ = ::fork();
    if (f->printer_ == 0) {
      KeepOnly(linePrinter, linePrinter);
      while (Read(linePrinter, in, b.telegram) && Write(linePrinter, ack)) {
      }
      ::_exit(0);
    }
    if (f->printer_ > 0) f->server_ = ::fork();
    if (f->server_ == 0) {
      KeepOnly(calls[0], lineServer);
      while (Read(calls[0], in, b.call) && Write(lineServer, telegram) && Read(lineServer, in, b.ack) &&
             Write(calls[0], result) && Read(calls[0], in, b.result) && Write(calls[0], answer)) {
      }
      ::_exit(0);
    }
    ::close(calls[0]);
    ::close(lineServer);
    ::close(linePrinter);
    if (f->printer_ < 0 || f->server_ < 0) return nullptr;
    return f;
  }

  // The client's ends close first, so the server's side sees its end and closes
  // the printer's connection in turn: both children end on their own.
  ~ProcessRequestFloor() {
    if (client_ >= 0) ::close(client_);
    for (pid_t pid : {server_, printer_}) {
      if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
  }
  ProcessRequestFloor(const ProcessRequestFloor&) = delete;
  ProcessRequestFloor& operator=(const ProcessRequestFloor&) = delete;

  // One request: the send call and its result, the receive call and the answer.
  bool Request() {
    return Write(client_, call_) && Read(client_, resultIn_, resultIn_.size()) && Write(client_, result_) &&
           Read(client_, callIn_, callIn_.size());
  }

 private:
  explicit ProcessRequestFloor(const RequestBytes& b)
      : call_(b.call, 'c'), result_(b.result, 'r'), callIn_(b.call, '\0'), resultIn_(b.result, '\0') {}

  static bool Read(int fd, std::string& in, std::size_t size) {
    return ::recv(fd, in.data(), size, MSG_WAITALL) == static_cast<ssize_t>(size);
  }
  static bool Write(int fd, const std::string& out) {
    return ::send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  }
  // In a child: every inherited descriptor above the standard three closes but `a`
  // and `b`, so that no connection of the parent's stays open in it.
  static void KeepOnly(int a, int b) {
    if (a > b) std::swap(a, b);
    if (a > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(a - 1), 0u);
    if (b > a + 1) ::syscall(SYS_close_range, static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(b + 1), ~0u, 0u);
  }

  int client_ = -1;
  pid_t printer_ = -1, server_ = -1;
  std::string call_, result_, callIn_, resultIn_;
};

// The median and the 99th percentile of a set of times (sorted in place).
struct Spread {
  double median = 0, p99 = 0;
};
inline Spread SpreadOf(std::vector<double>& us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

// The one-minute load average, as the figures are printed beside it.
inline double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

}  // namespace bench

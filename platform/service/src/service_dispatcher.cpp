// The service's side of the service host: the control dispatcher, the registered
// control handler and the status reports. One service per process.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/peer_check.h"
#include "platform/text.h"
#include "platform/unix_socket.h"
#include "service_state.h"

struct ServiceStatusObject {};

namespace platform {

using namespace service_detail;

namespace {

// The one service this process runs (the process's connection to the manager).
struct Dispatcher {
  std::mutex mutex;
  bool active = false;
  std::string name;
  LPHANDLER_FUNCTION handler = nullptr;
  StoredStatus stored;
  bool main_returned = false;
  // While the handler runs: the last status it reported itself, which is the
  // answer to the control (the service's other threads may report on already).
  bool in_handler = false;
  bool handler_reported = false;
  SERVICE_STATUS handler_status;
  int wake_read = -1;
  int wake_write = -1;
  ServiceStatusObject handle;
  std::thread::id dispatcher_thread;
};

Dispatcher& dispatcher() {
  static Dispatcher* d = new Dispatcher;  // lives as long as the process
  return *d;
}

void wake(Dispatcher& d) {
  char c = 1;
  if (d.wake_write >= 0) (void)!::write(d.wake_write, &c, 1);
}

bool accepted(const SERVICE_STATUS& st, DWORD control) {
  if (control == SERVICE_CONTROL_INTERROGATE) return true;
  if (st.dwCurrentState == SERVICE_START_PENDING || st.dwCurrentState == SERVICE_STOP_PENDING) return false;
  switch (control) {
    case SERVICE_CONTROL_STOP: return (st.dwControlsAccepted & SERVICE_ACCEPT_STOP) != 0;
    case SERVICE_CONTROL_SHUTDOWN: return (st.dwControlsAccepted & SERVICE_ACCEPT_SHUTDOWN) != 0;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: return (st.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) != 0;
    default: return control >= 128;  // user-defined controls go to the handler
  }
}

// A refused peer learns nothing of the service, not even its status: the answer's
// status is all zeros.
void refuse_control(int fd) {
  ControlAnswer answer{};
  answer.result = ERROR_ACCESS_DENIED;
  std::memset(static_cast<void*>(&answer.status), 0, sizeof answer.status);
  (void)::send(fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Answers the control `code` a connection sent; the handler runs here.
void serve_control(Dispatcher& d, int fd, std::uint32_t code) {
  ControlAnswer answer{};
  LPHANDLER_FUNCTION handler;
  SERVICE_STATUS st;
  {
    std::lock_guard lock(d.mutex);
    handler = d.handler;
    st = d.stored.status;
  }
  if (st.dwCurrentState == SERVICE_STOPPED) {
    answer.result = ERROR_SERVICE_NOT_ACTIVE;
  } else if (!handler || !accepted(st, code)) {
    answer.result = ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
  } else {
    {
      std::lock_guard lock(d.mutex);
      d.in_handler = true;
      d.handler_reported = false;
    }
    handler(code);
    answer.result = ERROR_SUCCESS;
  }
  {
    std::lock_guard lock(d.mutex);
    answer.status = d.handler_reported ? d.handler_status : d.stored.status;
    d.in_handler = false;
    d.handler_reported = false;
  }
  // The answer is a few bytes on a fresh connection: it fits the socket at once,
  // and a peer that cannot take it is not waited for.
  (void)::send(fd, &answer, sizeof answer, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The control connections whose control has not arrived whole yet. The dispatcher
// waits for all of them at once, so a peer that sends nothing (or part of a
// control) holds nobody else's control: each is dropped after its time, and the
// oldest when too many wait.
class PendingControls {
 public:
  static constexpr auto kTime = std::chrono::seconds(2);
  static constexpr std::size_t kMost = 64;

  PendingControls() = default;
  PendingControls(const PendingControls&) = delete;
  PendingControls& operator=(const PendingControls&) = delete;
  ~PendingControls() {
    for (Peer& p : peers_) ::close(p.fd);
  }

  void add(int fd) {
    if (peers_.size() == kMost) {
      ::close(peers_.front().fd);
      peers_.erase(peers_.begin());
    }
    peers_.push_back({fd, std::chrono::steady_clock::now() + kTime});
  }
  // Appends the poll entries of the waiting connections, in their order.
  void fill(std::vector<pollfd>& fds) const {
    for (const Peer& p : peers_) fds.push_back({p.fd, POLLIN, 0});
  }
  // The poll time-out: until the first connection's time ends (-1: none waits).
  int timeout_ms() const {
    if (peers_.empty()) return -1;
    auto first = peers_.front().deadline;
    for (const Peer& p : peers_) first = std::min(first, p.deadline);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count() + 1, 0));
  }
  // Reads what the ready connections sent (`ready`: the entries fill appended);
  // each whole control is answered and its connection closed. Ended and expired
  // connections are dropped.
  void serve(Dispatcher& d, const pollfd* ready) {
    const auto now = std::chrono::steady_clock::now();
    std::vector<Peer> keep;
    for (std::size_t i = 0; i < peers_.size(); ++i) {
      Peer& p = peers_[i];
      bool done = false;
      if (ready[i].revents) {
        ssize_t n = ::recv(p.fd, reinterpret_cast<char*>(&p.code) + p.got, sizeof p.code - p.got, MSG_DONTWAIT);
        if (n > 0) {
          p.got += static_cast<std::size_t>(n);
          if (p.got == sizeof p.code) {
            serve_control(d, p.fd, p.code);
            done = true;
          }
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          done = true;  // a peer that sends nothing gets nothing
        }
      }
      if (!done && now >= p.deadline) done = true;
      if (done) {
        ::close(p.fd);
      } else {
        keep.push_back(p);
      }
    }
    peers_.swap(keep);
  }

 private:
  struct Peer {
    int fd;
    std::chrono::steady_clock::time_point deadline;
    std::uint32_t code = 0;
    std::size_t got = 0;
  };
  std::vector<Peer> peers_;
};

}  // namespace

BOOL StartServiceCtrlDispatcher(const SERVICE_TABLE_ENTRY* table) {
  const char* env = std::getenv(kServiceNameVariable);
  if (!env || !*env || !table || !table[0].lpServiceProc) {
    set_last_error(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    return FALSE;
  }
  std::string name = env;
  const SERVICE_TABLE_ENTRY* entry = &table[0];
  for (const SERVICE_TABLE_ENTRY* e = table; e->lpServiceProc; ++e) {
    if (e->lpServiceName && equals_nocase(e->lpServiceName, name)) entry = e;
  }
  Dispatcher& d = dispatcher();
  int pipe_fds[2];
  {
    std::lock_guard lock(d.mutex);
    if (d.active) {
      set_last_error(ERROR_SERVICE_ALREADY_RUNNING);
      return FALSE;
    }
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      set_last_error_from_errno(errno);
      return FALSE;
    }
    d.active = true;
    d.dispatcher_thread = std::this_thread::get_id();
    d.name = name;
    d.wake_read = pipe_fds[0];
    d.wake_write = pipe_fds[1];
    d.main_returned = false;
    d.stored.pid = ::getpid();
    d.stored.status = SERVICE_STATUS{};
    d.stored.status.dwCurrentState = SERVICE_START_PENDING;
  }
  int listen_fd = unix_listen(control_path(name), 0660);
  if (listen_fd < 0) {
    set_last_error(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
    std::lock_guard lock(d.mutex);
    d.active = false;
    ::close(d.wake_read);
    ::close(d.wake_write);
    d.wake_read = d.wake_write = -1;
    return FALSE;
  }
  {
    std::lock_guard lock(d.mutex);
    write_status(name, d.stored);  // the manager's StartService returns now
  }

  // ServiceMain's arguments: the name, then what StartService was given.
  std::vector<std::string> args{name};
  if (const char* a = std::getenv(kServiceArgsVariable); a && *a) {
    std::string all = a;
    std::size_t i = 0;
    for (;;) {
      std::size_t nl = all.find('\n', i);
      args.push_back(all.substr(i, nl == std::string::npos ? std::string::npos : nl - i));
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
  }
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  LPSERVICE_MAIN_FUNCTION main_fn = entry->lpServiceProc;
  std::thread service_thread([&] {
    main_fn(static_cast<DWORD>(args.size()), argv.data());
    std::lock_guard lock(d.mutex);
    d.main_returned = true;
    wake(d);
  });

  PendingControls pending;
  std::vector<pollfd> fds;
  for (;;) {
    {
      std::lock_guard lock(d.mutex);
      if (d.main_returned) break;
    }
    fds.assign({{listen_fd, POLLIN, 0}, {d.wake_read, POLLIN, 0}});
    pending.fill(fds);
    int rc = ::poll(fds.data(), fds.size(), pending.timeout_ms());
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) {
      char buf[64];
      while (::read(d.wake_read, buf, sizeof buf) > 0) {
      }
    }
    pending.serve(d, fds.data() + 2);
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && !peer_allowed(fd)) {
        refuse_control(fd);
        ::close(fd);
      } else if (fd >= 0) {
        pending.add(fd);
      }
    }
  }
  service_thread.join();
  ::close(listen_fd);
  ::unlink(control_path(name).c_str());
  {
    std::lock_guard lock(d.mutex);
    if (d.stored.status.dwCurrentState != SERVICE_STOPPED) {
      // ServiceMain gave up without a report: the service has stopped all the same.
      d.stored.status.dwCurrentState = SERVICE_STOPPED;
      d.stored.status.dwControlsAccepted = 0;
      write_status(name, d.stored);
    }
    d.active = false;
    d.handler = nullptr;
    ::close(d.wake_read);
    ::close(d.wake_write);
    d.wake_read = d.wake_write = -1;
  }
  return TRUE;
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandler(const char* name, LPHANDLER_FUNCTION handler) {
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  if (!d.active || !name || !equals_nocase(name, d.name) || !handler) {
    set_last_error(ERROR_SERVICE_DOES_NOT_EXIST);
    return nullptr;
  }
  d.handler = handler;
  return &d.handle;
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, const SERVICE_STATUS* status) {
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  if (!d.active || handle != &d.handle || !status) {
    set_last_error(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
    set_last_error(ERROR_INVALID_DATA);
    return FALSE;
  }
  d.stored.status = *status;
  if (d.in_handler && std::this_thread::get_id() == d.dispatcher_thread) {
    d.handler_reported = true;
    d.handler_status = *status;
  }
  if (!write_status(d.name, d.stored)) return FALSE;
  if (status->dwCurrentState == SERVICE_STOPPED) wake(d);
  return TRUE;
}

}  // namespace platform

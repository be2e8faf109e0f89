// The service's side of the service host: the control dispatcher, the registered
// control handler and the status reports. One service per process.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

// Reads one control from a connection and answers it; the handler runs here.
void serve_control(Dispatcher& d, int fd) {
  ControlAnswer answer{};
  std::uint32_t code = 0;
  pollfd pfd{fd, POLLIN, 0};
  // A peer that sends part of its control and stops must not hold the dispatcher
  // (and with it every later control and the service's end) for ever.
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (!peer_allowed(fd)) {
    // A refused peer learns nothing of the service, not even its status: the
    // answer's status is all zeros.
    answer.result = ERROR_ACCESS_DENIED;
    std::memset(static_cast<void*>(&answer.status), 0, sizeof answer.status);
    (void)::send(fd, &answer, sizeof answer, MSG_NOSIGNAL);
    return;
  }
  if (::poll(&pfd, 1, 2000) != 1 || ::recv(fd, &code, sizeof code, MSG_WAITALL) != sizeof code) {
    return;  // a peer that sends nothing gets nothing
  } else {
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
  }
  {
    std::lock_guard lock(d.mutex);
    answer.status = d.handler_reported ? d.handler_status : d.stored.status;
    d.in_handler = false;
    d.handler_reported = false;
  }
  (void)::send(fd, &answer, sizeof answer, MSG_NOSIGNAL);
}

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

  for (;;) {
    {
      std::lock_guard lock(d.mutex);
      if (d.main_returned) break;
    }
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {d.wake_read, POLLIN, 0}};
    int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) {
      char buf[64];
      while (::read(d.wake_read, buf, sizeof buf) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        serve_control(d, fd);
        ::close(fd);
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

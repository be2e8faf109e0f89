// The device's side of a USB device interface (see platform/usb.h): one thread
// polls the pipes' listening sockets, the program's connections and the control
// socket, and hands what arrives to the handler.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/usb.h"
#include "usb_control.h"
#include "usb_socket.h"

namespace platform {
namespace {

// How long the device waits for a control request after the program connected.
constexpr int kControlReadMs = 2000;

// One whole transfer from a non-blocking socket: true with the bytes; false when
// the peer closed or failed (nothing waiting answers true with *empty).
bool receive_message(int fd, std::string* out, bool* nothing) {
  *nothing = false;
  for (;;) {
    const ssize_t size = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0 && errno == EINTR) continue;
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      *nothing = true;
      return true;
    }
    if (size <= 0) return false;
    out->assign(static_cast<size_t>(size), '\0');
    const ssize_t n = ::recv(fd, out->data(), out->size(), MSG_DONTWAIT);
    if (n <= 0) return false;
    out->resize(static_cast<size_t>(n));
    return true;
  }
}

}  // namespace

UsbDeviceInterface::~UsbDeviceInterface() { stop(); }

bool UsbDeviceInterface::start(const Guid& interface_class, std::string_view name, std::vector<std::string> pipes,
                               Handler* handler, DWORD max_transfer) {
  stop();
  if (!is_single_component(name) || name.find('#') != std::string_view::npos || name[0] == '.' || !handler) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  for (size_t i = 0; i < pipes.size(); ++i) {
    const auto& p = pipes[i];
    if (!is_single_component(p) || p == usb_detail::kControlSocket || p == usb_detail::kMaxTransferFile ||
        std::find(pipes.begin(), pipes.begin() + i, p) != pipes.begin() + i) {
      set_last_error(ERROR_INVALID_NAME);
      return false;
    }
  }
  const std::string class_folder = usb_class_folder(interface_class);
  std::error_code ec;
  std::filesystem::create_directories(class_folder, ec);
  folder_ = class_folder + "/" + std::string(name);
  if (::mkdir(folder_.c_str(), 0700) != 0) {
    set_last_error(errno == EEXIST ? ERROR_ALREADY_EXISTS : win32_from_errno(errno));
    folder_.clear();
    return false;
  }
  handler_ = handler;
  pipes_ = std::move(pipes);
  device_path_ = usb_device_path(interface_class, name);
  bool ok = true;
  if (max_transfer) ok = write_file_atomic(folder_ + "/" + std::string(usb_detail::kMaxTransferFile),
                                           std::to_string(max_transfer));
  for (const auto& p : pipes_) {
    const int fd = ok ? usb_detail::listen_seqpacket(folder_ + "/" + p) : -1;
    if (fd < 0) {
      ok = false;
      break;
    }
    listeners_[p] = fd;
  }
  // The control socket comes last: it is what makes the interface present.
  if (ok) control_listener_ = usb_detail::listen_seqpacket(folder_ + "/" + std::string(usb_detail::kControlSocket));
  if (!ok || control_listener_ < 0) {
    const DWORD error = set_last_error_from_errno(errno ? errno : EIO);
    stop();
    set_last_error(error);
    return false;
  }
  stop_.reset();
  thread_ = std::thread([this] { serve(); });
  return true;
}

void UsbDeviceInterface::stop() {
  if (thread_.joinable()) {
    stop_.set();
    thread_.join();
  }
  std::lock_guard guard(lock_);
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
  }
  for (auto& [pipe, fd] : listeners_) ::close(fd);
  for (auto& [pipe, fds] : connections_)
    for (int fd : fds) ::close(fd);
  for (int fd : closing_) ::close(fd);
  listeners_.clear();
  connections_.clear();
  closing_.clear();
  if (control_listener_ >= 0) ::close(control_listener_);
  control_listener_ = -1;
}

void UsbDeviceInterface::accept_locked(const std::string& pipe) {
  const auto l = listeners_.find(pipe);
  if (l == listeners_.end()) return;
  for (;;) {
    const int fd = ::accept4(l->second, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    connections_[pipe].push_back(fd);
  }
}

void UsbDeviceInterface::drop_locked(const std::string& pipe, int fd) {
  auto& fds = connections_[pipe];
  if (auto it = std::find(fds.begin(), fds.end(), fd); it != fds.end()) {
    closing_.push_back(fd);
    fds.erase(it);
  }
}

bool UsbDeviceInterface::send(const std::string& pipe, std::string_view message) {
  std::lock_guard guard(lock_);
  accept_locked(pipe);
  // The oldest open first; one the program has closed meanwhile is dropped.
  while (!connections_[pipe].empty()) {
    const int fd = connections_[pipe].front();
    const ssize_t n = ::send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(message.size())) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The program does not read: wait a little for room, never for ever.
      if (wait_fd(fd, POLLOUT, 2000, &stop_) == FdWait::ready) continue;
      return false;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) {
      drop_locked(pipe, fd);
      continue;
    }
    return false;
  }
  return false;
}

bool UsbDeviceInterface::is_open(const std::string& pipe) {
  std::lock_guard guard(lock_);
  accept_locked(pipe);
  return !connections_[pipe].empty();
}

void UsbDeviceInterface::serve_control(int listener) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string message;
  bool nothing = true;
  if (wait_fd(fd, POLLIN, kControlReadMs, &stop_) == FdWait::ready && receive_message(fd, &message, &nothing) &&
      !nothing) {
    DWORD answer = ERROR_INVALID_PARAMETER;
    if (const auto request = usb_detail::decode_control(message))
      answer = handler_->on_control(request->pipe, request->code, request->input);
    const std::string reply = usb_detail::encode_u32(answer);
    [[maybe_unused]] ssize_t n = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  ::close(fd);
}

void UsbDeviceInterface::serve() {
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<std::string> owners;  // per entry after the first two: the pipe
    std::vector<bool> is_listener;
    fds.push_back({stop_.fd(), POLLIN, 0});
    fds.push_back({control_listener_, POLLIN, 0});
    {
      std::lock_guard guard(lock_);
      for (int fd : closing_) ::close(fd);
      closing_.clear();
      for (const auto& [pipe, open] : connections_) {
        for (int fd : open) {
          fds.push_back({fd, POLLIN, 0});
          owners.push_back(pipe);
          is_listener.push_back(false);
        }
      }
      for (const auto& [pipe, fd] : listeners_) {
        fds.push_back({fd, POLLIN, 0});
        owners.push_back(pipe);
        is_listener.push_back(true);
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) serve_control(control_listener_);
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const std::string& pipe = owners[i - 2];
      if (is_listener[i - 2]) {
        std::lock_guard guard(lock_);
        accept_locked(pipe);
        continue;
      }
      std::string message;
      bool nothing = false;
      const bool alive = receive_message(fds[i].fd, &message, &nothing);
      if (!alive) {
        std::lock_guard guard(lock_);
        drop_locked(pipe, fds[i].fd);
        continue;
      }
      if (!nothing) handler_->on_message(pipe, message);
    }
  }
}

}  // namespace platform

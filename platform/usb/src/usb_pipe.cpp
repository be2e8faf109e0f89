// The program's side of a USB pipe (see platform/usb.h).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/files.h"
#include "platform/usb.h"
#include "usb_control.h"
#include "usb_socket.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.3 ms left counts as 1 and a result of 0 means the deadline has been reached.
DWORD left_ms(Clock::time_point end) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// A device that went away, or an error of the socket.
DWORD io_error(int err) {
  if (err == EPIPE || err == ECONNRESET || err == ECONNREFUSED || err == ENOTCONN) return ERROR_GEN_FAILURE;
  return win32_from_errno(err);
}

bool fail(DWORD code) {
  set_last_error(code);
  return false;
}

}  // namespace

UsbPipe::~UsbPipe() { close(); }

bool UsbPipe::open(std::string_view pipe_path) {
  // The old connection goes first, so a failed open leaves the pipe closed rather than on its
  // former device.
  close();
  const auto native = usb_native_path(pipe_path);
  if (!native) return false;
  // For .../p1/PIPE1 the folder is .../p1 and the pipe PIPE1. The folder is kept because control()
  // finds the control socket through it.
  const size_t slash = native->rfind('/');
  std::string folder = native->substr(0, slash);
  std::string pipe = native->substr(slash + 1);
  // A path without a pipe names the device's folder, which is no pipe.
  if (!usb_detail::is_socket(*native) || pipe == usb_detail::kControlSocket) return fail(ERROR_FILE_NOT_FOUND);
  const int fd = usb_detail::connect_seqpacket(*native);
  if (fd < 0) return fail(io_error(errno));
  fd_ = fd;
  folder_ = std::move(folder);
  pipe_ = std::move(pipe);
  // Zero stands for no limit. It stays so when the file cannot be read, and strtoul also gives 0
  // for text without a leading number.
  max_transfer_ = 0;
  std::string limit;
  if (read_whole_file(folder_ + "/" + std::string(usb_detail::kMaxTransferFile), &limit))
    max_transfer_ = static_cast<DWORD>(std::strtoul(limit.c_str(), nullptr, 10));
  return true;
}

bool UsbPipe::close() {
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  ::close(fd_);
  fd_ = -1;
  return true;
}

bool UsbPipe::read(void* buffer, DWORD size, DWORD* read, DWORD ms) {
  *read = 0;
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  // INFINITE is the largest DWORD, not a real duration; the deadline computed for it here is not
  // used below.
  const auto end = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    // Tested before recv, so a cancelled pipe refuses reads even when data is waiting, until the
    // cancel is reset.
    if (cancel_.is_set()) return fail(ERROR_OPERATION_ABORTED);
    // MSG_TRUNC makes recv return the packet's full length even if the buffer is smaller. A 5-byte
    // packet read into 2 bytes gives n = 5, so *read becomes 2 with ERROR_MORE_DATA, and the other
    // 3 bytes are lost.
    const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT | MSG_TRUNC);
    if (n > 0) {
      if (static_cast<size_t>(n) > size) {
        *read = size;
        return fail(ERROR_MORE_DATA);
      }
      *read = static_cast<DWORD>(n);
      return true;
    }
    if (n == 0) return fail(ERROR_GEN_FAILURE);  // the device closed its side
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(io_error(errno));
    // Worked out anew on each pass, so interruptions do not extend the total wait. With ms = 0 the
    // call tries recv and then times out without waiting.
    const DWORD wait = ms == INFINITE ? INFINITE : left_ms(end);
    if (wait == 0) return fail(ERROR_TIMEOUT);
    const FdWait r = wait_fd(fd_, POLLIN, wait, &cancel_);
    if (r == FdWait::woken) return fail(ERROR_OPERATION_ABORTED);
    if (r == FdWait::timeout) return fail(ERROR_TIMEOUT);
    if (r == FdWait::failed) return fail(io_error(errno));
  }
}

bool UsbPipe::write(const void* data, DWORD size, DWORD* written) {
  *written = 0;
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  // A longer write is cut, not refused: 10 bytes with a limit of 8 send 8 and succeed, and the
  // caller learns of the rest from *written.
  const DWORD count = max_transfer_ ? std::min(size, max_transfer_) : size;
  for (;;) {
    if (cancel_.is_set()) return fail(ERROR_OPERATION_ABORTED);
    // MSG_NOSIGNAL turns a vanished peer into EPIPE, which io_error maps, instead of a SIGPIPE
    // that could end the process.
    const ssize_t n = ::send(fd_, data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) {
      *written = static_cast<DWORD>(n);
      return true;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(io_error(errno));
    const FdWait r = wait_fd(fd_, POLLOUT, INFINITE, &cancel_);
    if (r == FdWait::woken) return fail(ERROR_OPERATION_ABORTED);
    if (r == FdWait::failed) return fail(io_error(errno));
  }
}

bool UsbPipe::control(DWORD code, const void* input, DWORD input_size) {
  if (fd_ < 0) return fail(ERROR_INVALID_HANDLE);
  // Each control call makes its own connection, so its answer cannot mix with the data on fd_.
  const int fd = usb_detail::connect_seqpacket(folder_ + "/" + std::string(usb_detail::kControlSocket));
  if (fd < 0) return fail(io_error(errno));
  const std::string message = usb_detail::encode_control(
      {code, pipe_, std::string(static_cast<const char*>(input), input ? input_size : 0)});
  bool ok = false;
  // Stays in force when the wait fails, the device closes without answering, or the answer is not
  // 4 bytes long.
  DWORD error = ERROR_GEN_FAILURE;
  if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size())) {
    const FdWait r = wait_fd(fd, POLLIN, kControlTimeoutMs, nullptr);
    char answer[4];
    if (r == FdWait::timeout) {
      error = ERROR_TIMEOUT;
    } else if (r == FdWait::ready && ::recv(fd, answer, sizeof answer, MSG_DONTWAIT) == 4) {
      // The device's answer is an error number: 0 means success, and another value becomes the
      // caller's last error.
      error = usb_detail::decode_u32(std::string_view(answer, 4));
      ok = error == 0;
    }
  } else {
    error = io_error(errno);
  }
  ::close(fd);
  return ok ? true : fail(error);
}

}  // namespace platform

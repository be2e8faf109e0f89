// Published window titles: one entry file per title ("<pid>-<n>": the socket
// address on the first line, the title after it) and one abstract datagram
// socket per title for the raise requests. Abstract addresses need no path, so a
// deep machine root cannot exceed the socket-name limit, and they vanish with
// their process.
#include "platform/ui/window_titles.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/files.h"
#include "platform/process.h"

namespace platform::ui {
namespace {

// Lets processes on one machine find each other's windows by title and ask them to come forward.
// publish binds a socket and writes an entry naming it; find_window scans the entries for a title
// whose socket is still held. set_foreground_window then sends a datagram, which the owner
// collects with take_raise_requests or wait_raise_request. The bound socket doubles as the sign of
// life by which stale entries are recognised.
constexpr char kRaise[] = "raise";

std::string folder() { return machine_root() + "/.platform/windows"; }

// The zero byte left at the start of sun_path makes the address abstract. Such names are not
// terminated: all bytes within the length count, so it must cover exactly the name, and binder and
// sender must build it alike.
sockaddr_un abstract_address(const std::string& name, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  size_t n = std::min(name.size(), sizeof(a.sun_path) - 1);
  std::memcpy(a.sun_path + 1, name.data(), n);
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

bool send_raise(const std::string& address) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  sockaddr_un a = abstract_address(address, &len);
  // A full queue counts as sent, since the owner then already has requests waiting.
  bool sent = ::sendto(fd, kRaise, sizeof(kRaise) - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), len) >= 0 ||
              errno == EAGAIN;
  ::close(fd);
  return sent;
}

bool owner_alive(const std::string& address) {
  // Binding the address succeeds only when nobody holds it.
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  sockaddr_un a = abstract_address(address, &len);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) == 0;
  ::close(fd);
  return !free;
}

}  // namespace

TopLevelTitle::~TopLevelTitle() { withdraw(); }

bool TopLevelTitle::publish(std::string_view title) {
  withdraw();
  static std::atomic<unsigned> serial{0};
  std::random_device random;
  // The serial separates titles within a process; the random part separates them from leftovers of
  // an earlier process with the same id.
  const std::string name = "orvanta-window-" + std::to_string(current_process_id()) + "-" +
                           std::to_string(serial++) + "-" + std::to_string(random());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  sockaddr_un a = abstract_address(name, &len);
  // Bound before the entry is written, because find_window in another process deletes entries
  // whose address nobody holds.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0) {
    ::close(fd);
    return false;
  }
  create_directories(folder());
  // Without the prefix the file name starts with the process id, which find_window reads back.
  std::string entry = folder() + "/" + name.substr(sizeof("orvanta-window-") - 1);
  if (!write_file_atomic(entry, name + "\n" + std::string(title))) {
    ::close(fd);
    return false;
  }
  // Set only after both steps succeeded, so a non-negative fd_ means published; withdraw and the
  // request functions rely on that.
  fd_ = fd;
  entry_ = entry;
  return true;
}

void TopLevelTitle::withdraw() {
  if (fd_ < 0) return;
  std::error_code ec;
  std::filesystem::remove(entry_, ec);
  ::close(fd_);
  fd_ = -1;
  entry_.clear();
}

int TopLevelTitle::take_raise_requests() {
  int count = 0;
  char buffer[16];
  while (fd_ >= 0 && ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) ++count;
  return count;
}

bool TopLevelTitle::wait_raise_request(DWORD ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // A negative timeout makes poll wait without limit.
  int timeout = ms == INFINITE ? -1 : static_cast<int>(ms);
  if (::poll(&p, 1, timeout) <= 0) return false;
  return take_raise_requests() > 0;
}

std::optional<WindowRef> find_window(std::string_view title) {
  std::error_code ec;
  // If the folder cannot be opened, the error code leaves an empty range and the result is
  // nullopt. Among equal titles the first in directory order wins, and that order is unspecified.
  for (const auto& e : std::filesystem::directory_iterator(folder(), ec)) {
    std::string content;
    if (!read_whole_file(e.path().string(), &content)) continue;
    size_t nl = content.find('\n');
    if (nl == std::string::npos) continue;
    std::string address = content.substr(0, nl);
    if (!owner_alive(address)) {
      std::filesystem::remove(e.path(), ec);  // its owner died without withdrawing
      continue;
    }
    // Everything after the first line break is compared, so a title may itself contain line
    // breaks.
    if (std::string_view(content).substr(nl + 1) != title) continue;
    WindowRef ref;
    ref.address = address;
    // Conversion stops at the first dash: "412-0-99" gives 412.
    ref.pid = std::atoi(e.path().filename().string().c_str());
    return ref;
  }
  return std::nullopt;
}

bool set_foreground_window(const WindowRef& window) { return send_raise(window.address); }

}  // namespace platform::ui

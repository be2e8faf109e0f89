// The TCP/IP side of a simulated device (see tcp_device.h).
#include "sim/tcp_device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>

namespace sim {
namespace {

// Plays a device on a loopback address that talks over two kinds of connection: control
// connections the server opens, and one back connection the device opens to the server. Run polls
// the control side on its own thread and cuts the bytes into info blocks and telegrams. An info
// block names the port to connect back to; a telegram goes to the core, and its replies leave on
// the back connection, as do spontaneous telegrams. lock_ guards the records, counters and server
// address, backLock_ the back connection; where both are needed, backLock_ is taken first.
constexpr char kInfoText[] = "ORVANTA_TCP_INFO";
constexpr std::size_t kInfoTextSize = 16;
constexpr std::size_t kInfoSize = 24;
constexpr char kAnswer[] = "ORVANTA_OK";
constexpr std::size_t kAnswerSize = 10;

bool IsLoopback(std::uint32_t ip) { return (ip >> 24) == 127; }

sockaddr_in Address(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip);
  a.sin_port = htons(port);
  return a;
}

// True for an incomplete beginning as well: "ORV" counts, so the caller must still check that the
// whole block is there.
bool StartsInfo(const Bytes& b) {
  const std::size_t n = std::min(b.size(), kInfoTextSize);
  return n > 0 && std::memcmp(b.data(), kInfoText, n) == 0;
}

// The length of the telegram at the start of `b`, 0 when not known yet, SIZE_MAX
// when it cannot be told (types 4 and 5).
std::size_t TelegramLength(const Bytes& b) {
  if (b.size() < 5) return 0;
  switch (b[4] & 0x07) {
    case 0: return 6;
    case 1: return 8;
    case 2: return 10;
    case 3: return 12;
    case 6:
    // The data length is in bytes 6 and 7, high byte first, after a header of 8: 01 02 means 258,
    // in all 266 bytes.
    case 7: return b.size() < 8 ? 0 : 8 + (std::size_t(b[6]) << 8 | b[7]);
    default: return SIZE_MAX;
  }
}

}  // namespace

TcpDevice::TcpDevice(DeviceCore& core, TcpDeviceOptions options) : core_(core), options_(std::move(options)) {}

TcpDevice::~TcpDevice() { Stop(); }

// Refuses addresses outside loopback, so the simulation is not reachable from other machines.
// error must not be null, as the failure paths write to it.
bool TcpDevice::Start(std::string* error) {
  in_addr a{};
  if (inet_pton(AF_INET, options_.address.c_str(), &a) != 1 || !IsLoopback(ntohl(a.s_addr))) {
    *error = "not a loopback address: " + options_.address;
    return false;
  }
  ip_ = ntohl(a.s_addr);
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Lets a restarted device bind again while connections of the previous run are still in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in local = Address(ip_, options_.port);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(listenFd_, 10) != 0) {
    *error = "cannot listen at " + options_.address + ":" + std::to_string(options_.port) + ": " + strerror(errno);
    // Closed only after the message is built, because close may change errno.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// The thread is woken and joined before the descriptors are closed, so Run cannot poll a number
// that has been closed or reused. Resetting them to -1 makes a second call harmless.
void TcpDevice::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  CloseBack();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

Bytes TcpDevice::GetReceivedBytes() const {
  std::lock_guard guard(lock_);
  return received_.Copy<Bytes>();
}

std::vector<Bytes> TcpDevice::GetInfoBlocks() const {
  std::lock_guard guard(lock_);
  return infoBlocks_.Copy();
}

std::vector<Bytes> TcpDevice::GetTelegrams() const {
  std::lock_guard guard(lock_);
  return telegrams_.Copy();
}

TcpDeviceCounters TcpDevice::GetCounters() const {
  std::lock_guard guard(lock_);
  return counters_;
}

bool TcpDevice::WaitFor(const std::function<bool(const TcpDevice&)>& predicate, std::uint32_t ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Called without lock_, because the getters a predicate uses take it themselves and would
  // deadlock.
  while (!predicate(*this)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock guard(lock_);
    // A change between the check and this wait would be missed, so the wait is cut into 20 ms
    // steps.
    changed_.wait_for(guard, std::chrono::milliseconds(20));
  }
  return true;
}

bool TcpDevice::WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that ends the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Any bytes count as the answer; their content is not compared. A timeout or a closed connection
// counts as missing.
bool TcpDevice::WaitAnswer(int fd) {
  char answer[80];
  pollfd p{fd, POLLIN, 0};
  const bool got =
      ::poll(&p, 1, static_cast<int>(options_.answerTimeoutMs)) == 1 && ::recv(fd, answer, sizeof answer, 0) > 0;
  std::lock_guard guard(lock_);
  if (got) {
    ++counters_.answersReceived;
  } else {
    ++counters_.answersMissing;
  }
  changed_.notify_all();
  return got;
}

// The caller must hold backLock_, since backFd_ is set here. The server address is copied under
// lock_ and the lock released, so a slow connect does not block the getters.
bool TcpDevice::ConnectBack() {
  std::uint32_t serverIp;
  std::uint16_t serverPort;
  {
    std::lock_guard guard(lock_);
    serverIp = serverIp_;
    serverPort = serverPort_;
  }
  // The port is 0 until the first info block has come.
  if (!IsLoopback(serverIp) || serverPort == 0) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // From the device's own address: the server tells devices apart by it.
  const sockaddr_in local = Address(ip_, 0);
  const sockaddr_in remote = Address(serverIp, serverPort);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return false;
  }
  backFd_ = fd;
  {
    std::lock_guard guard(lock_);
    ++counters_.connectedBack;
    changed_.notify_all();
  }
  if (options_.sendInfoBack) {
    std::uint8_t info[kInfoSize] = {};
    std::memcpy(info, kInfoText, kInfoTextSize);
    // High byte first, as Run reads the server's own block: port 5000 is 0x1388, sent as 0x13,
    // 0x88.
    info[16] = static_cast<std::uint8_t>(serverPort >> 8);
    info[17] = static_cast<std::uint8_t>(serverPort);
    info[18] = 1;
    info[20] = 0x01;
    info[21] = options_.infoBackConversion;
    info[22] = 0x23;
    info[23] = 0x40;
    if (!WriteAll(fd, info, sizeof info)) return false;
    // A missing answer is counted but does not fail the connection.
    WaitAnswer(fd);
  }
  return true;
}

// Takes backLock_ itself, so it must not be called with that lock held.
void TcpDevice::CloseBack() {
  std::lock_guard guard(backLock_);
  if (backFd_ >= 0) {
    ::shutdown(backFd_, SHUT_RDWR);
    ::close(backFd_);
  }
  backFd_ = -1;
}

// Sends one telegram and waits for its answer under backLock_, so the next cannot start in
// between. On failure the connection is closed and the telegram is not repeated; the next send
// connects anew.
bool TcpDevice::SendOnBack(const Bytes& telegram) {
  std::lock_guard guard(backLock_);
  if (backFd_ < 0 && !ConnectBack()) return false;
  bool ok;
  // With splitAt 4, a telegram of 10 bytes goes out as 4 bytes, a pause and 6 bytes. A splitAt of
  // 0, or not below the size, sends it whole.
  if (options_.splitAt > 0 && options_.splitAt < telegram.size()) {
    ok = WriteAll(backFd_, telegram.data(), options_.splitAt);
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.splitPauseMs));
    ok = ok && WriteAll(backFd_, telegram.data() + options_.splitAt, telegram.size() - options_.splitAt);
  } else {
    ok = WriteAll(backFd_, telegram.data(), telegram.size());
  }
  if (ok) ok = WaitAnswer(backFd_);
  if (!ok) {
    ::close(backFd_);
    backFd_ = -1;
  }
  return ok;
}

// Sends the pieces as they are, with a pause between them, and expects a single answer after the
// last.
bool TcpDevice::SendBack(const std::vector<Bytes>& pieces, std::uint32_t pauseMs) {
  std::lock_guard guard(backLock_);
  if (backFd_ < 0 && !ConnectBack()) return false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    if (!WriteAll(backFd_, pieces[i].data(), pieces[i].size())) return false;
  }
  return WaitAnswer(backFd_);
}

void TcpDevice::HandleTelegram(const Bytes& telegram) {
  const Behaviour behaviour = core_.GetBehaviour();
  // The core handles the request even when the device is silent; only the replies are held back.
  const std::vector<Bytes> replies = core_.HandleRequest(telegram);
  if (behaviour.silent) return;
  if (behaviour.answerDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.answerDelayMs));
  for (const Bytes& reply : replies) SendOnBack(reply);
}

void TcpDevice::PumpSpontaneous() {
  while (!stop_) {
    {
      std::lock_guard guard(lock_);
      // Checked before taking a telegram, so it stays in the core until the server's port is
      // known.
      if (serverPort_ == 0) return;  // nowhere to send yet
    }
    auto telegram = core_.TakeSpontaneous();
    if (!telegram) return;
    SendOnBack(*telegram);
  }
}

void TcpDevice::Run() {
  struct Control {
    int fd;
    Bytes pending;
  };
  std::vector<Control> controls;
  while (!stop_) {
    // The order matters: entry 0 wakes, entry 1 listens, and entry i belongs to controls[i - 2].
    std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const Control& c : controls) fds.push_back({c.fd, POLLIN, 0});
    // The 50 ms limit lets spontaneous telegrams go out while nothing arrives.
    if (::poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Appended after fds was built, so the new connection is first read in the next round.
        controls.push_back({fd, {}});
        std::lock_guard guard(lock_);
        serverIp_ = ntohl(peer.sin_addr.s_addr);
        ++counters_.accepted;
        changed_.notify_all();
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Control& c = controls[i - 2];
      std::uint8_t buffer[4096];
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        ::close(c.fd);
        // Only marked here; erasing it now would shift the later controls away from their entries
        // in fds.
        c.fd = -1;
        continue;
      }
      {
        std::lock_guard guard(lock_);
        received_.Add(buffer, buffer + n);
        changed_.notify_all();
      }
      c.pending.insert(c.pending.end(), buffer, buffer + n);
      // One read may hold several telegrams or only part of one, so the loop runs until the rest
      // is incomplete.
      for (;;) {
        // Bytes with bit 7 clear cannot start a telegram (a pad byte after an
        // odd-length data block): skipped, unless an info block starts there.
        while (!c.pending.empty() && !(c.pending[0] & 0x80) && !StartsInfo(c.pending)) {
          c.pending.erase(c.pending.begin());
        }
        if (c.pending.empty()) break;
        if (StartsInfo(c.pending)) {
          if (c.pending.size() < kInfoSize) break;
          Bytes info(c.pending.begin(), c.pending.begin() + kInfoSize);
          c.pending.erase(c.pending.begin(), c.pending.begin() + kInfoSize);
          {
            std::lock_guard guard(lock_);
            infoBlocks_.Add(info);
            serverPort_ = static_cast<std::uint16_t>(info[16] << 8 | info[17]);
            changed_.notify_all();
          }
          WriteAll(c.fd, reinterpret_cast<const std::uint8_t*>(kAnswer), kAnswerSize);
          // A new info block: the server (re)started its side; connect back anew.
          CloseBack();
          // Taken only after CloseBack has released it; taking it earlier would deadlock.
          std::lock_guard guard(backLock_);
          ConnectBack();
          continue;
        }
        const std::size_t length = TelegramLength(c.pending);
        if (length == SIZE_MAX) {
          // Without a length the start of the next telegram is unknown, so all waiting bytes go.
          c.pending.clear();  // cannot be framed: dropped
          break;
        }
        if (length == 0 || c.pending.size() < length) break;
        Bytes telegram(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(length));
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(length));
        {
          std::lock_guard guard(lock_);
          telegrams_.Add(telegram);
          changed_.notify_all();
        }
        // A silent device leaves out this answer, while info blocks are answered regardless.
        if (!core_.GetBehaviour().silent) WriteAll(c.fd, reinterpret_cast<const std::uint8_t*>(kAnswer), kAnswerSize);
        HandleTelegram(telegram);
      }
    }
    controls.erase(std::remove_if(controls.begin(), controls.end(), [](const Control& c) { return c.fd < 0; }),
                   controls.end());
    PumpSpontaneous();
  }
  for (Control& c : controls) ::close(c.fd);
}

}  // namespace sim

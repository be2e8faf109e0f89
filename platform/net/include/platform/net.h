// Stream sockets over IPv4, shaped like the Winsock 1.1 calls the programs use.
//
// Errors are Winsock numbers (WSAETIMEDOUT 10060, WSAECONNREFUSED 10061, ...),
// kept in the thread's last error (platform/errors.h), which is what
// wsa_last_error() reads, as on Windows. A call that fails answers false, or
// SOCKET_ERROR (-1) where Winsock answers a count.
//
// Sends never raise SIGPIPE: a send to a peer that has gone fails with
// WSAECONNRESET (WSAENOTCONN on a socket never connected, WSAESHUTDOWN after
// shutdown(SD_SEND)).
//
// Every blocking call (accept, connect, recv, send, wait_readable) waits in poll
// on the socket and a wake-up descriptor: cancel() from any thread, or a watched
// stop Event, ends it with WSAEINTR, as a cancelled blocking call ends in
// Winsock. A socket stays cancelled until reset_cancel().
//
// Addresses are IPv4 in host byte order (127.0.0.1 is 0x7F000001) with the port
// in host byte order.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/sync.h"
#include "platform/wake_signal.h"
#include "platform/wintypes.h"

namespace platform {

inline constexpr int SOCKET_ERROR = -1;

inline constexpr DWORD WSAEINTR = 10004;
inline constexpr DWORD WSAEBADF = 10009;
inline constexpr DWORD WSAEACCES = 10013;
inline constexpr DWORD WSAEFAULT = 10014;
inline constexpr DWORD WSAEINVAL = 10022;
inline constexpr DWORD WSAEMFILE = 10024;
inline constexpr DWORD WSAEWOULDBLOCK = 10035;
inline constexpr DWORD WSAEINPROGRESS = 10036;
inline constexpr DWORD WSAEALREADY = 10037;
inline constexpr DWORD WSAENOTSOCK = 10038;
inline constexpr DWORD WSAEDESTADDRREQ = 10039;
inline constexpr DWORD WSAEMSGSIZE = 10040;
inline constexpr DWORD WSAEPROTOTYPE = 10041;
inline constexpr DWORD WSAENOPROTOOPT = 10042;
inline constexpr DWORD WSAEPROTONOSUPPORT = 10043;
inline constexpr DWORD WSAESOCKTNOSUPPORT = 10044;
inline constexpr DWORD WSAEOPNOTSUPP = 10045;
inline constexpr DWORD WSAEPFNOSUPPORT = 10046;
inline constexpr DWORD WSAEAFNOSUPPORT = 10047;
inline constexpr DWORD WSAEADDRINUSE = 10048;
inline constexpr DWORD WSAEADDRNOTAVAIL = 10049;
inline constexpr DWORD WSAENETDOWN = 10050;
inline constexpr DWORD WSAENETUNREACH = 10051;
inline constexpr DWORD WSAENETRESET = 10052;
inline constexpr DWORD WSAECONNABORTED = 10053;
inline constexpr DWORD WSAECONNRESET = 10054;
inline constexpr DWORD WSAENOBUFS = 10055;
inline constexpr DWORD WSAEISCONN = 10056;
inline constexpr DWORD WSAENOTCONN = 10057;
inline constexpr DWORD WSAESHUTDOWN = 10058;
inline constexpr DWORD WSAETIMEDOUT = 10060;
inline constexpr DWORD WSAECONNREFUSED = 10061;
inline constexpr DWORD WSAEHOSTDOWN = 10064;
inline constexpr DWORD WSAEHOSTUNREACH = 10065;
inline constexpr DWORD WSAHOST_NOT_FOUND = 11001;
inline constexpr DWORD WSATRY_AGAIN = 11002;
inline constexpr DWORD WSANO_RECOVERY = 11003;
inline constexpr DWORD WSANO_DATA = 11004;

// shutdown() directions.
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

inline DWORD wsa_last_error() { return last_error(); }
// The Winsock number nearest to an errno value.
DWORD wsa_from_errno(int err);

struct SocketAddress {
  std::uint32_t ip = 0;  // host byte order; 0 is any address (INADDR_ANY)
  WORD port = 0;
  bool operator==(const SocketAddress&) const = default;
};

inline constexpr std::uint32_t INADDR_LOOPBACK_IP = 0x7F000001u;

// A dotted IPv4 address of exactly four decimal parts 0 to 255 ("10.1.2.3"), or
// nullopt (no short, octal or hexadecimal forms, no spaces).
std::optional<std::uint32_t> parse_ipv4(std::string_view text);
// "a.b.c.d".
std::string format_ipv4(std::uint32_t ip);

// The first IPv4 address of `host`. A dotted address is taken as it is, without
// any look-up. Other texts must be host names (letters, digits, '-' and '.', at
// most 253 characters) and are looked up as the system is configured (hosts file,
// then DNS); names under ".invalid" never resolve and are not looked up. Fails
// with WSAHOST_NOT_FOUND, WSATRY_AGAIN or WSANO_RECOVERY.
bool resolve_host(std::string_view host, std::uint32_t* ip);
// The name of an address (reverse look-up). Fails with WSAHOST_NOT_FOUND.
bool reverse_lookup(std::uint32_t ip, std::string* name);

class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // A new TCP stream socket (closing one this object held).
  bool create();
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // closesocket: false with WSAENOTSOCK when no socket is held.
  bool close();
  bool shutdown(int how);

  // SO_LINGER: off (close returns at once, data still goes out) or on with a time.
  bool set_linger(bool on, WORD seconds = 0);
  bool set_reuse_address(bool on);

  bool bind(const SocketAddress& local);
  bool listen(int backlog);
  // Waits up to `timeout_ms` for a connection (WSAETIMEDOUT after that) and puts
  // it into `client`; `peer` (may be null) gets the peer's address.
  bool accept(Socket* client, SocketAddress* peer, DWORD timeout_ms = INFINITE);
  // Connects, waiting up to `timeout_ms` (INFINITE: the system's own limit).
  bool connect(const SocketAddress& remote, DWORD timeout_ms = INFINITE);
  bool local_address(SocketAddress* address) const;
  bool peer_address(SocketAddress* address) const;

  // Sends every byte (blocking until the system has taken them all); the count
  // sent, or SOCKET_ERROR.
  int send(const void* data, int size);
  int send(std::string_view bytes) { return send(bytes.data(), static_cast<int>(bytes.size())); }
  // Receives what has arrived, up to `size` bytes, waiting up to `timeout_ms` for
  // the first. The count, 0 when the peer has closed its side, or SOCKET_ERROR
  // (WSAETIMEDOUT when nothing came in time).
  int recv(void* buffer, int size, DWORD timeout_ms = INFINITE);
  // select() for readability: 1 when readable (data, a connection to accept, or
  // the peer's close), 0 after `timeout_ms`, SOCKET_ERROR on failure.
  int wait_readable(DWORD timeout_ms);

  void cancel() { cancel_.set(); }
  void reset_cancel() { cancel_.reset(); }
  // A stop event the socket watches while it blocks (null: none), looked at
  // at least every 50 ms. The caller keeps it alive while it is set.
  void set_stop_event(const Event* stop) { stop_event_.store(stop); }

 private:
  friend int select_readable(std::span<Socket* const>, DWORD, std::vector<bool>*, const WakeSignal*);
  FdWait wait(short events, DWORD ms);
  bool check() const;

  int fd_ = -1;
  bool connected_ = false;
  bool send_shut_ = false;
  WakeSignal cancel_;
  std::atomic<const Event*> stop_event_{nullptr};
};

// select() over several sockets for readability: the number readable (their
// entries in `readable` true), 0 after `timeout_ms`, or SOCKET_ERROR
// (WSAEINTR when `wake` was set, WSAENOTSOCK for a socket not created).
int select_readable(std::span<Socket* const> sockets, DWORD timeout_ms, std::vector<bool>* readable,
                    const WakeSignal* wake = nullptr);

}  // namespace platform

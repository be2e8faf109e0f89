// The sender's client socket (see tavo_control_socket.h).
#include "links/tcp/tavo_control_socket.h"
#include "linkhost/tavo_driver_results.h"

#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "links/tcp/tavo_ping.h"
#include "links/tcp/tcp_protocol.h"

// Opens a client stream socket, connects it to a device and exchanges bytes that the device has to
// answer. Create comes first, then Connect, then any number of Send calls, all on the one socket
// that the two classes share. Failures come back as result codes, and none of the failure paths
// here calls Close, so that step stays with the caller.
WORD CTavoControlSocket::Create() {
  if (!socket_.create()) {
    TavoLogAt("Error at CreateSocket", TAVO_LOG_ERROR, true);
    return TAVO_RC_TCP_SOCKET;
  }
  // A refused linger setting is only logged: the socket exists and can still connect, so the
  // result stays 0.
  if (!socket_.set_linger(false)) {
    TavoLogAt(platform::format("Create err %d ", static_cast<int>(platform::wsa_last_error())), TAVO_LOG_ERROR, true);
  }
  return 0;
}

// Returns early without a socket, so it may be called before Create or after a failed one.
void CTavoControlSocket::Close() {
  if (!socket_.valid()) return;
  socket_.shutdown(platform::SD_BOTH);
  socket_.close();
}

WORD CTavoControlSocket::Connect(const char* host, WORD port) {
  TavoLogAt("CTavoControlSocket::Connect", TAVO_LOG_DEBUG, false, nullptr);
  // A null host becomes an empty text, so that the look-up and the %s in the log entries get a
  // real string.
  const char* text = host ? host : "";
  std::uint32_t ip = 0;
  if (!platform::resolve_host(text, &ip)) {
    TavoLogAt(platform::format("Error by CTavoControlSocket::Connect : gethostbyname (>%s<) returned 0. Couldn't find "
                              "Host with this Address - please check config files or connection between these two "
                              "maschines",
                              text), TAVO_LOG_ERROR, true);
    TavoLogAt(platform::format("Notice : CTavoControlSocket::Connect : try gethostbyaddr (>%s<) ", text), TAVO_LOG_ERROR, true);
    // The name look-up takes a dotted address as it is, so only a dotted text
    // that the name look-up refused comes this far; its reverse look-up decides.
    std::string name;
    const auto dotted = platform::parse_ipv4(text);
    if (!dotted || !platform::reverse_lookup(*dotted, &name)) {
      TavoLogAt(platform::format("Error by CTavoControlSocket::Connect : gethostbyaddr (>%s<) returned 0. Couldn't "
                                "find Host with this Address - please check config files or connection between "
                                "these two maschines",
                                text), TAVO_LOG_ERROR, true);
      return TAVO_RC_TCP_NO_HOST;
    }
    // The name found is not used. The reverse look-up only decides whether to go on, and the
    // connect goes to the parsed address itself.
    ip = *dotted;
  }
  // The test gets the text, not `ip`, and resolves it again for itself. Only a missing reply stops
  // the connect here; a test that could not be made passes.
  if (!CPing::GetInstance().Ping(text)) {
    TavoLogAt(platform::format("Ping error at CTavoControlSocket::Connect : ping (socket = >%ld<, server = >%s<, ...)",
                              static_cast<long>(socket_.fd()), text), TAVO_LOG_ERROR, true);
    return TAVO_RC_TCP_RECEIVE;
  }
  if (!socket_.connect(platform::SocketAddress{ip, port})) {
    TavoLogAt(platform::format("Error at CTavoControlSocket::Connect : connect (socket = >%ld<, server = >%s<, ...)",
                              static_cast<long>(socket_.fd()), text), TAVO_LOG_ERROR, true);
    return TAVO_RC_TCP_RECEIVE;
  }
  return 0;
}

WORD CTavoControlEmpfSocket::Send(const void* bytes, int count) {
  // A short count is a failure too, and then no answer is waited for.
  if (socket_.send(bytes, count) != count) return TAVO_RC_TCP_SEND;
  const int ready = socket_.wait_readable(answerTimeoutMs_);
  if (ready == 0) {
    TavoLogAt(platform::format("CTavoControlEmpfSocket::Send (...) : Select with timeout= >%ld< - reached timeout",
                                   static_cast<long>(answerTimeoutMs_)), TAVO_LOG_TRACE, false, nullptr);
    // Silence has its own result, so a caller can tell a device that does not answer from a broken
    // socket.
    return TAVO_RC_TCP_NO_DATA;
  }
  if (ready < 0) {
    TavoLogAt(platform::format("CTavoControlEmpfSocket::Send (...) : Select with timeout= >%ld< got an socket "
                                   "error >%ld<",
                                   static_cast<long>(answerTimeoutMs_), static_cast<long>(platform::wsa_last_error())), TAVO_LOG_MAX, false, nullptr);
    return TAVO_RC_TCP_SEND;
  }
  char answer[TCP_ANSWER_READ];
  // Readable: the answer (or the peer's close) is there; the wait only guards
  // against a spurious wake-up.
  const int got = socket_.recv(answer, sizeof answer, answerTimeoutMs_);
  // A peer that closes also makes the socket readable, but with 0 bytes: that counts as a failed
  // send, while a single byte is enough for success.
  return got > 0 ? TAVO_RC_OK : TAVO_RC_TCP_SEND;
}

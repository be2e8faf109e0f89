// Sockets on loopback addresses only (127.0.0.0/8).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/net.h"
#include "testkit/wait.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
// Runs Socket over real loopback connections and checks both the data and the Winsock number left
// by each expected failure. Listener opens a port, and Pair builds on it to give a connected
// client and server, so most tests start from a Pair. Where a call has to block, it runs in a
// std::async thread while the test thread reads, cancels or signals. Each test makes its own
// sockets, and they share no port or state.
constexpr auto kPrompt = 5s;
constexpr std::uint32_t kLoopback = 0x7F000001u;

// A listening socket on a loopback address and a port the system picks.
struct Listener {
  explicit Listener(std::uint32_t ip = kLoopback) {
    EXPECT_TRUE(socket.create());
    EXPECT_TRUE(socket.set_reuse_address(true));
    EXPECT_TRUE(socket.set_linger(false));
    // Port 0 lets the system choose a free port, which local_address reads back below, so tests do
    // not collide over a fixed number.
    EXPECT_TRUE(socket.bind({ip, 0}));
    EXPECT_TRUE(socket.listen(10));
    EXPECT_TRUE(socket.local_address(&address));
    EXPECT_NE(address.port, 0);
  }
  Socket socket;
  SocketAddress address;
};

// A connected pair: `client` connected to `server`, accepted from `listener`.
struct Pair {
  // One thread is enough: the kernel completes the handshake into the listen queue, so connect
  // returns before accept is called.
  explicit Pair(std::uint32_t ip = kLoopback) : listener(ip) {
    EXPECT_TRUE(client.create());
    EXPECT_TRUE(client.connect(listener.address, 5000)) << wsa_last_error();
    EXPECT_TRUE(listener.socket.accept(&server, &peer, 5000)) << wsa_last_error();
  }
  Listener listener;
  Socket client, server;
  SocketAddress peer;
};

// TCP may deliver one send in several pieces, so this gathers them. On close, error or time-out it
// returns the short text, and the caller's comparison fails.
std::string recv_exactly(Socket& s, size_t n) {
  std::string out;
  char buf[65536];
  while (out.size() < n) {
    // Capped at what is still missing, so bytes beyond n stay in the socket for the next read.
    const int r = s.recv(buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 5000);
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  return out;
}

TEST(Socket, ConnectAcceptAndExchangeEveryByteValue) {
  for (std::uint32_t ip : {kLoopback, 0x7F000002u}) {
    Pair p(ip);
    SocketAddress client_local, server_peer;
    ASSERT_TRUE(p.client.local_address(&client_local));
    ASSERT_TRUE(p.server.peer_address(&server_peer));
    EXPECT_EQ(p.peer, client_local);
    EXPECT_EQ(server_peer, client_local);
    EXPECT_EQ(p.peer.ip >> 24, 127u);

    std::string bytes;
    // The run includes the zero byte, which would cut the data short if a text length were used
    // anywhere.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    EXPECT_EQ(p.client.send(bytes), 256);
    EXPECT_EQ(recv_exactly(p.server, 256), bytes);
    EXPECT_EQ(p.server.send("ORVANTA_OK"), 10);
    EXPECT_EQ(recv_exactly(p.client, 10), "ORVANTA_OK");

    // The peer's orderly close reads as 0.
    ASSERT_TRUE(p.server.shutdown(SD_BOTH));
    ASSERT_TRUE(p.server.close());
    char c;
    EXPECT_EQ(p.client.recv(&c, 1, 5000), 0);
  }
}

TEST(Socket, LargeSendsGoOutWhole) {
  Pair p;
  std::string big(4 << 20, '\0');
  // i * 31 alone repeats every 256 bytes. The added i >> 12 shifts the pattern by one every 4096,
  // so byte 0 is 0 but byte 4096 is 1, and a lost or swapped block shows.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 12));
  // Reading must run alongside: send returns only when all 4 MiB are handed over, and could wait
  // forever if nobody read.
  auto reader = std::async(std::launch::async, [&] { return recv_exactly(p.server, big.size()); });
  EXPECT_EQ(p.client.send(big), static_cast<int>(big.size()));
  EXPECT_EQ(reader.get(), big);
}

TEST(Socket, WinsockNumbersForTheUsualFailures) {
  // Refused: a port nobody listens on.
  SocketAddress unused;
  {
    // The listener closes at the end of this block, which leaves a port that was just valid but
    // has no one listening.
    Listener l;
    unused = l.address;
  }
  Socket s;
  ASSERT_TRUE(s.create());
  EXPECT_FALSE(s.connect(unused, 5000));
  EXPECT_EQ(wsa_last_error(), WSAECONNREFUSED);

  // Not connected, shut down, no socket at all.
  Socket fresh;
  ASSERT_TRUE(fresh.create());
  EXPECT_EQ(fresh.send("x"), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAENOTCONN);
  char c;
  // Unlike send, recv does not look at the connected state itself; this number comes from the
  // system's ENOTCONN.
  EXPECT_EQ(fresh.recv(&c, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAENOTCONN);
  Pair p;
  ASSERT_TRUE(p.client.shutdown(SD_SEND));
  EXPECT_EQ(p.client.send("x"), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAESHUTDOWN);
  Socket none;
  EXPECT_EQ(none.send("x"), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAENOTSOCK);
  EXPECT_FALSE(none.close());
  EXPECT_EQ(wsa_last_error(), WSAENOTSOCK);

  // Nothing within the time-out.
  EXPECT_EQ(p.client.recv(&c, 1, 100), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAETIMEDOUT);
  // Only the client's sending side was shut down, so its receiving side can still wait and time
  // out.
  EXPECT_EQ(p.client.wait_readable(100), 0);
  Socket nobody;
  EXPECT_FALSE(p.listener.socket.accept(&nobody, nullptr, 100));
  EXPECT_EQ(wsa_last_error(), WSAETIMEDOUT);

  // A port in use, without address reuse.
  Socket a, b;
  ASSERT_TRUE(a.create());
  ASSERT_TRUE(a.bind({kLoopback, 0}));
  ASSERT_TRUE(a.listen(1));
  SocketAddress taken;
  ASSERT_TRUE(a.local_address(&taken));
  ASSERT_TRUE(b.create());
  EXPECT_FALSE(b.bind(taken));
  EXPECT_EQ(wsa_last_error(), WSAEADDRINUSE);
}

TEST(Socket, SendToAPeerThatHasGoneFailsWithoutKillingTheProcess) {
  Pair p;
  ASSERT_TRUE(p.server.set_linger(true, 0));  // close with a reset
  ASSERT_TRUE(p.server.close());
  // The reset may reach the client only after a send or two.
  int r = 0;
  // Until the reset arrives, a send is accepted locally and returns 8, so sending repeats until
  // the first failure.
  ASSERT_TRUE(testkit::WaitUntil([&] { return (r = p.client.send("telegram")) == SOCKET_ERROR; }));
  EXPECT_TRUE(wsa_last_error() == WSAECONNRESET || wsa_last_error() == WSAECONNABORTED) << wsa_last_error();
}

TEST(Socket, ListenerCanBeReopenedOnItsPortWhileAcceptedConnectionsLive) {
  Pair p;
  const SocketAddress port = p.listener.address;
  ASSERT_TRUE(p.listener.socket.close());
  Socket again;
  ASSERT_TRUE(again.create());
  // The accepted connection still occupies the port. On Linux the bind works because both this
  // socket and the old listener, whose setting the connection inherited, allow reuse.
  ASSERT_TRUE(again.set_reuse_address(true));
  ASSERT_TRUE(again.bind(port)) << wsa_last_error();
  ASSERT_TRUE(again.listen(10));
  Socket c2, s2;
  ASSERT_TRUE(c2.create());
  ASSERT_TRUE(c2.connect(port, 5000));
  ASSERT_TRUE(again.accept(&s2, nullptr, 5000));
  // Closing the old listener and opening a new one must leave the earlier connection usable.
  EXPECT_EQ(p.client.send("a"), 1);
  EXPECT_EQ(recv_exactly(p.server, 1), "a");
}

TEST(Socket, BlockedAcceptAndRecvEndPromptlyOnStop) {
  Pair p;
  // The listener gets no stop event, so only cancel can end its accept; the server socket below is
  // ended by its event instead. The two ways are thus tested apart.
  p.listener.socket.set_stop_event(nullptr);
  std::atomic<pid_t> accepting{0}, receiving{0};
  auto accept = std::async(std::launch::async, [&] {
    accepting = testkit::CurrentThreadId();
    Socket s;
    const bool ok = p.listener.socket.accept(&s, nullptr);
    // The number is read on the worker straight after the failing call and handed back as the
    // future's value.
    return ok ? ERROR_SUCCESS : wsa_last_error();
  });
  Event stop(true, false);
  p.server.set_stop_event(&stop);
  auto recv = std::async(std::launch::async, [&] {
    receiving = testkit::CurrentThreadId();
    char c;
    return p.server.recv(&c, 1) == SOCKET_ERROR ? wsa_last_error() : ERROR_SUCCESS;
  });
  // Stopping only once both threads are blocked proves that a wait already under way ends, not
  // merely that a later call is refused.
  for (const auto* id : {&accepting, &receiving})
    EXPECT_TRUE(testkit::WaitUntil([&] { return *id != 0 && testkit::ThreadIsBlocked(*id); }));
  p.listener.socket.cancel();
  stop.set();
  ASSERT_EQ(accept.wait_for(kPrompt), std::future_status::ready);
  ASSERT_EQ(recv.wait_for(kPrompt), std::future_status::ready);
  EXPECT_EQ(accept.get(), WSAEINTR);
  EXPECT_EQ(recv.get(), WSAEINTR);
  // stop is declared after the pair and destroyed before it, so the socket must let go of the
  // pointer first.
  p.server.set_stop_event(nullptr);

  // Cancelled stays cancelled until reset.
  Socket s;
  // With a limit of 0 and no connection pending, the cancel state must be reported ahead of the
  // time-out; after the reset the same call times out.
  EXPECT_FALSE(p.listener.socket.accept(&s, nullptr, 0));
  EXPECT_EQ(wsa_last_error(), WSAEINTR);
  p.listener.socket.reset_cancel();
  EXPECT_FALSE(p.listener.socket.accept(&s, nullptr, 0));
  EXPECT_EQ(wsa_last_error(), WSAETIMEDOUT);
}

TEST(Socket, SelectReadableOverSeveralSockets) {
  Pair a, b;
  Socket* set[] = {&a.server, &b.server, &a.listener.socket};
  std::vector<bool> readable;
  EXPECT_EQ(select_readable(set, 50, &readable), 0);
  ASSERT_EQ(b.client.send("x"), 1);
  Socket c;
  ASSERT_TRUE(c.create());
  ASSERT_TRUE(c.connect(a.listener.address, 5000));
  ASSERT_EQ(select_readable(set, 5000, &readable), 2);
  // The sent byte makes the second socket readable and the waiting connection makes the listener
  // readable; the first has nothing, hence false, true, true.
  EXPECT_EQ(readable, (std::vector<bool>{false, true, true}));

  WakeSignal wake;
  wake.set();
  // Two sockets are still readable here, yet the wake signal must take precedence.
  EXPECT_EQ(select_readable(set, INFINITE, &readable, &wake), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAEINTR);
  Socket none;
  Socket* bad[] = {&none};
  EXPECT_EQ(select_readable(bad, 0, &readable), SOCKET_ERROR);
  EXPECT_EQ(wsa_last_error(), WSAENOTSOCK);
}

}  // namespace
}  // namespace platform

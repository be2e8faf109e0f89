// Calls across a connection pair in one process: every argument kind both ways,
// callbacks that call back, interfaces in and out, the release of a peer's
// references when the connection ends, and malformed messages.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "../src/connection.h"
#include "platform/com_call.h"
#include "test_object.h"

using namespace platform;
using namespace platform::com;

// An object whose Wait blocks until its call is cancelled or `ms` pass.
struct IWaiter : IUnknown {
  static constexpr IID iid = make_guid(0x0c1d3e21, 0x6a0b, 0x4e7f, 0x9b, 0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x7e);
  // *outcome: 1 cancelled, 0 the time ran out, -1 the call had no cancellation.
  virtual HRESULT Wait(LONG ms, LONG* outcome) = 0;
  virtual HRESULT Twice(LONG a, LONG* result) = 0;
};

template <>
struct platform::com::Interface<IWaiter> : platform::com::Describe<IWaiter, &IWaiter::Wait, &IWaiter::Twice> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Wait(LONG ms, LONG* outcome) override { return call<&IWaiter::Wait>(ms, outcome); }
    HRESULT Twice(LONG a, LONG* result) override { return call<&IWaiter::Twice>(a, result); }
  };
};
PLATFORM_COM_REGISTER(IWaiter)

namespace {

bool wait_until(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

HRESULT make_test_object(std::uint16_t, Reader&, Writer& out, Connection& conn) {
  auto* obj = new TestObject;
  obj->AddRef();
  out.value(S_OK);
  write_object(out, conn, static_cast<ITestObject*>(obj), info_of<ITestObject>());
  obj->Release();
  return S_OK;
}

// A server connection and a client connection joined by a socket pair.
struct Loopback {
  std::shared_ptr<Connection> server;
  std::shared_ptr<Connection> client;
  Loopback() {
    int sv[2];
    EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
    server = Connection::make(sv[0], make_test_object);
    server->start();
    client = Connection::make(sv[1]);
    client->start();
  }
  ComPtr<ITestObject> create() {
    std::string reply;
    EXPECT_EQ(S_OK, client->call(kActivatorId, kSlotCreateInstance, "", reply));
    Reader r(reply);
    EXPECT_EQ(S_OK, r.value<HRESULT>());
    void* p = nullptr;
    EXPECT_TRUE(read_object(r, *client, info_of<ITestObject>(), &p));
    return ComPtr<ITestObject>::adopt(static_cast<ITestObject*>(p));
  }
};

class Waiter : public ComObject<IWaiter> {
 public:
  static inline std::atomic<int> waiting{0};
  static inline std::atomic<LONG> last_outcome{-2};
  HRESULT Wait(LONG ms, LONG* outcome) override {
    Waitable* cancel = call_cancellation();
    ++waiting;
    LONG got = !cancel ? -1 : cancel->wait(static_cast<DWORD>(ms)) == WAIT_OBJECT_0 ? 1 : 0;
    --waiting;
    last_outcome = got;
    *outcome = got;
    return S_OK;
  }
  HRESULT Twice(LONG a, LONG* result) override {
    *result = 2 * a;
    return S_OK;
  }
};

class Sink : public ComObject<ITestEvents> {
 public:
  explicit Sink(ITestObject* server) : server_(server) {}
  HRESULT OnEvent(LONG value, BSTR text, LONG* result) override {
    text_ = Bstr(Bstr::adopt(SysAllocString(text)));
    // Calling the server again from inside its call to us.
    LONG sum = 0;
    HRESULT hr = server_->Add(value, 1000, &sum);
    *result = sum;
    return hr;
  }
  Bstr text_;

 private:
  ITestObject* server_;
};

}  // namespace

TEST(Marshal, ValuesStringsAndGuidsCrossBothWays) {
  Loopback lb;
  auto obj = lb.create();
  ASSERT_TRUE(obj);
  LONG sum = 0;
  EXPECT_EQ(S_OK, obj->Add(40, 2, &sum));
  EXPECT_EQ(42, sum);

  // Odd byte lengths and embedded NULs survive both directions.
  const std::string bytes("C5A1\0\x01\x00\xff\0", 9);
  Bstr in = Bstr::from_bytes(bytes);
  Bstr out;
  EXPECT_EQ(S_OK, obj->Echo(in.get(), out.put()));
  EXPECT_EQ(bytes, std::string(out.bytes()));
  EXPECT_EQ(9u, SysStringByteLen(out.get()));
  EXPECT_EQ(S_OK, obj->Echo(nullptr, out.put()));
  EXPECT_EQ(nullptr, out.get());

  GUID g = make_guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  GUID inout{};
  DWORD value = 7;
  LONG length = 0;
  EXPECT_EQ(S_OK, obj->Mix(u"h\u00e9llo", g, &inout, &value, &length));
  EXPECT_EQ(5, length);
  EXPECT_EQ(2u, inout.data1);
  EXPECT_EQ(g.data4, inout.data4);
  EXPECT_EQ(8u, value);
  EXPECT_EQ(S_OK, obj->Mix(nullptr, g, &inout, &value, &length));
  EXPECT_EQ(-1, length);
  // A null out pointer reaches the server as null.
  EXPECT_EQ(E_POINTER, obj->Add(1, 2, nullptr));
}

TEST(Marshal, PositiveResultsPassAndOutValuesStayWhenUnwritten) {
  Loopback lb;
  auto obj = lb.create();
  LONG v = 4711;
  EXPECT_EQ(155, obj->Positive(&v));
  EXPECT_EQ(4711, v);
}

TEST(Marshal, CallbackRunsOffTheReaderAndMayCallTheServerAgain) {
  Loopback lb;
  auto obj = lb.create();
  auto* sink = new Sink(obj.get());
  ComPtr<ITestEvents> sink_ref(sink);
  ASSERT_EQ(S_OK, obj->Advise(sink));
  auto fired = std::async(std::launch::async, [&] {
    LONG result = 0;
    HRESULT hr = obj->Fire(5, &result);
    return std::make_pair(hr, result);
  });
  ASSERT_EQ(std::future_status::ready, fired.wait_for(std::chrono::seconds(20)));
  auto [hr, result] = fired.get();
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(1005, result);
  EXPECT_EQ(u"event", sink->text_.text());
  EXPECT_EQ(S_OK, obj->Unadvise());
  EXPECT_TRUE(wait_until([&] { return lb.client->export_count() == 0; }));
}

TEST(Marshal, EventsThroughAConnectionPoint) {
  Loopback lb;
  auto obj = lb.create();
  auto* sink = new Sink(obj.get());
  ComPtr<ITestEvents> sink_ref(sink);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, advise(obj.get(), ITestEvents::iid, sink, &cookie));
  EXPECT_NE(0u, cookie);
  LONG result = 0;
  EXPECT_EQ(S_OK, obj->Fire(7, &result));
  EXPECT_EQ(1007, result);
  EXPECT_EQ(CONNECT_E_NOCONNECTION, unadvise(obj.get(), ITestEvents::iid, cookie + 1));
  EXPECT_EQ(S_OK, unadvise(obj.get(), ITestEvents::iid, cookie));
  EXPECT_EQ(E_UNEXPECTED, obj->Fire(7, &result));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, advise(obj.get(), ITestSecond::iid, sink, &cookie));
  EXPECT_TRUE(wait_until([&] { return lb.client->export_count() == 0; }));
}

// Objects of an earlier test may still be ending on a worker thread.
LONG settled_live_count() {
  wait_until([] { return g_test_objects_live == 0; });
  return g_test_objects_live;
}

TEST(Marshal, InterfacesCrossInAndOut) {
  LONG live_before = settled_live_count();
  Loopback lb;
  auto obj = lb.create();
  ComPtr<ITestSecond> second;
  ASSERT_EQ(S_OK, obj.As(&second));
  LONG r = 0;
  EXPECT_EQ(S_OK, second->Twice(21, &r));
  EXPECT_EQ(42, r);
  ComPtr<IClassFactory> not_described;
  EXPECT_EQ(E_NOINTERFACE, obj.As(&not_described));

  ComPtr<ITestObject> child;
  ASSERT_EQ(S_OK, obj->MakeChild(child.put()));
  DWORD pid = 0;
  LONG live = 0, serial_parent = 0, serial_child = 0;
  EXPECT_EQ(S_OK, obj->GetInfo(&pid, &live, &serial_parent));
  EXPECT_EQ(S_OK, child->GetInfo(&pid, &live, &serial_child));
  EXPECT_NE(serial_parent, serial_child);
  EXPECT_EQ(live_before + 2, live);
  child.reset();
  EXPECT_TRUE(wait_until([&] { return g_test_objects_live == live_before + 1; }));
}

TEST(Marshal, ManyThreadsOnOneProxy) {
  Loopback lb;
  auto obj = lb.create();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        LONG sum = 0;
        if (obj->Add(t * 1000, i, &sum) != S_OK || sum != t * 1000 + i) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

TEST(Marshal, EndOfConnectionReleasesThePeersReferencesAndFailsCalls) {
  LONG live_before = settled_live_count();
  Loopback lb;
  auto a = lb.create();
  auto b = lb.create();
  ComPtr<ITestObject> child;
  ASSERT_EQ(S_OK, a->MakeChild(child.put()));
  EXPECT_EQ(live_before + 3, g_test_objects_live.load());
  lb.client->close();  // as when the client dies
  EXPECT_TRUE(wait_until([&] { return g_test_objects_live == live_before; }));
  LONG sum = 0;
  EXPECT_EQ(RPC_E_DISCONNECTED, a->Add(1, 1, &sum));
  EXPECT_EQ(0, sum);
}

// A call that waits long: the same client's further calls are still served (on
// other threads), a call within the process has no cancellation, and the end of
// the client's connection cancels the waiting call at once.
TEST(Marshal, ALongCallLetsOthersThroughAndTheClientsEndCancelsIt) {
  int sv[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
  auto server = Connection::make(sv[0], [](std::uint16_t, Reader&, Writer& out, Connection& conn) {
    auto* w = new Waiter;
    w->AddRef();
    out.value(S_OK);
    write_object(out, conn, static_cast<IWaiter*>(w), info_of<IWaiter>());
    w->Release();
    return S_OK;
  });
  server->start();
  auto client = Connection::make(sv[1]);
  client->start();
  std::string reply;
  ASSERT_EQ(S_OK, client->call(kActivatorId, kSlotCreateInstance, "", reply));
  Reader r(reply);
  ASSERT_EQ(S_OK, r.value<HRESULT>());
  void* p = nullptr;
  ASSERT_TRUE(read_object(r, *client, info_of<IWaiter>(), &p));
  auto waiter = ComPtr<IWaiter>::adopt(static_cast<IWaiter*>(p));

  LONG outcome = 7;
  Waiter local;
  EXPECT_EQ(S_OK, local.Wait(0, &outcome));
  EXPECT_EQ(-1, outcome);

  Waiter::waiting = 0;
  auto waited = std::async(std::launch::async, [&] {
    LONG o = 7;
    return waiter->Wait(-1, &o);
  });
  ASSERT_TRUE(wait_until([] { return Waiter::waiting == 1; }));
  for (LONG i = 0; i < 20; ++i) {
    LONG twice = 0;
    ASSERT_EQ(S_OK, waiter->Twice(i, &twice));
    EXPECT_EQ(2 * i, twice);
  }
  client->close();  // as when the client dies
  ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(RPC_E_DISCONNECTED, waited.get());
  EXPECT_TRUE(wait_until([] { return Waiter::waiting == 0 && Waiter::last_outcome == 1; }));
}

TEST(Marshal, MalformedMessagesAreRefusedWithoutHarm) {
  LONG base = settled_live_count();
  int sv[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
  auto server = Connection::make(sv[0], make_test_object);
  server->start();
  int raw = sv[1];
  auto send_message = [&](std::uint8_t kind, const std::string& body, std::uint32_t len_override = 0) {
    std::uint32_t len = len_override ? len_override : static_cast<std::uint32_t>(body.size() + 1);
    std::string m(reinterpret_cast<char*>(&len), 4);
    m.push_back(static_cast<char>(kind));
    m += body;
    ASSERT_EQ(static_cast<ssize_t>(m.size()), ::send(raw, m.data(), m.size(), MSG_NOSIGNAL));
  };
  // One whole message: [length][kind][body]; answers the body after the kind.
  auto read_message = [&]() {
    std::uint32_t len = 0;
    EXPECT_EQ(4, ::recv(raw, &len, 4, MSG_WAITALL));
    std::string m(len, '\0');
    EXPECT_EQ(static_cast<ssize_t>(len), ::recv(raw, m.data(), len, MSG_WAITALL));
    EXPECT_EQ(2, m[0]);  // a reply
    return m.substr(1);
  };
  auto read_reply = [&](std::uint32_t* call_id, HRESULT* status) {
    std::string m = read_message();
    ASSERT_GE(m.size(), 8u);
    std::memcpy(call_id, m.data(), 4);
    std::memcpy(status, m.data() + 4, 4);
  };
  // A call to an object that does not exist, and one with arguments cut short.
  Writer w;
  w.u32(7);
  w.u32(99);
  w.u16(0);
  send_message(1, w.data());
  std::uint32_t id = 0;
  HRESULT status = 0;
  read_reply(&id, &status);
  EXPECT_EQ(7u, id);
  EXPECT_EQ(RPC_E_DISCONNECTED, status);

  Writer create;
  create.u32(8);
  create.u32(0);
  create.u16(0);
  send_message(1, create.data());
  std::string created = read_message();
  ASSERT_EQ(17u, created.size());  // call id, status, HRESULT, reference kind, object id
  std::uint32_t object_id;
  std::memcpy(&object_id, created.data() + 13, 4);
  Writer cut;
  cut.u32(9);
  cut.u32(object_id);
  cut.u16(0);     // Add
  cut.u32(1);     // a, then b missing
  send_message(1, cut.data());
  read_reply(&id, &status);
  EXPECT_EQ(9u, id);
  EXPECT_EQ(RPC_E_INVALID_DATAPACKET, status);
  Writer bad_slot;
  bad_slot.u32(10);
  bad_slot.u32(object_id);
  bad_slot.u16(77);
  send_message(1, bad_slot.data());
  read_reply(&id, &status);
  EXPECT_EQ(RPC_E_INVALID_DATAPACKET, status);

  // A length beyond the limit ends the connection, and with it the peer's object.
  EXPECT_EQ(base + 1, g_test_objects_live.load());
  send_message(1, "", 0x7FFFFFFF);
  char buf[16];
  EXPECT_EQ(0, ::recv(raw, buf, sizeof buf, 0));
  EXPECT_TRUE(wait_until([&] { return g_test_objects_live == base; }));
  ::close(raw);
}

// A length announced by a peer costs memory only as its bytes arrive: peers that
// announce the largest message and send a few bytes do not make the process take
// that much memory each.
TEST(Marshal, AnnouncedLengthCostsOnlyTheBytesThatArrive) {
  auto peak_kib = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<long>(u.ru_maxrss);
  };
  const long before = peak_kib();
  constexpr int kPeers = 8;
  std::atomic<int> ended{0};
  std::vector<std::shared_ptr<Connection>> servers;
  std::vector<int> peers;
  for (int i = 0; i < kPeers; ++i) {
    int sv[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
    servers.push_back(Connection::make(sv[0], make_test_object));
    servers.back()->start([&](Connection&) { ++ended; });
    peers.push_back(sv[1]);
    std::uint32_t len = kMaxMessage;
    std::string m(reinterpret_cast<char*>(&len), 4);
    m += "\x01" "abc";
    ASSERT_EQ(static_cast<ssize_t>(m.size()), ::send(sv[1], m.data(), m.size(), MSG_NOSIGNAL));
  }
  for (int fd : peers) ::close(fd);
  ASSERT_TRUE(wait_until([&] { return ended == kPeers; }));
  const long grown_mib = (peak_kib() - before) / 1024;
  EXPECT_LT(grown_mib, 64) << "each peer announced " << kMaxMessage / (1024 * 1024) << " MiB";
}

// A malformed answer fails the call and leaves the caller's out values as they were:
// a string the caller put there is not freed behind its back.
TEST(Marshal, MalformedAnswerLeavesTheCallersOutValues) {
  int sv[2];
  ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv));
  auto client = Connection::make(sv[0]);
  client->start();
  int raw = sv[1];
  Writer ref;
  ref.u8(2);  // the sender's object
  ref.u32(5);
  Reader rr(ref.data());
  void* p = nullptr;
  ASSERT_TRUE(read_object(rr, *client, info_of<ITestObject>(), &p));
  auto proxy = ComPtr<ITestObject>::adopt(static_cast<ITestObject*>(p));

  BSTR mine = SysAllocString(u"mine");
  BSTR out = mine;
  auto result = std::async(std::launch::async, [&] {
    Bstr in(Bstr::adopt(SysAllocString(u"x")));
    return proxy->Echo(in.get(), &out);
  });
  std::uint32_t len = 0;
  ASSERT_EQ(4, ::recv(raw, &len, 4, MSG_WAITALL));
  std::string call(len, '\0');
  ASSERT_EQ(static_cast<ssize_t>(len), ::recv(raw, call.data(), len, MSG_WAITALL));
  ASSERT_EQ(1, call[0]);
  std::uint32_t call_id;
  std::memcpy(&call_id, call.data() + 1, 4);
  Writer reply;
  reply.u32(call_id);
  reply.value(S_OK);
  reply.value(S_OK);
  reply.u8(0);  // says the out string is absent though the caller asked for it
  std::uint32_t rlen = static_cast<std::uint32_t>(reply.data().size() + 1);
  std::string m(reinterpret_cast<char*>(&rlen), 4);
  m.push_back(2);
  m += reply.data();
  ASSERT_EQ(static_cast<ssize_t>(m.size()), ::send(raw, m.data(), m.size(), MSG_NOSIGNAL));
  ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
  EXPECT_EQ(RPC_E_INVALID_DATAPACKET, result.get());
  EXPECT_EQ(mine, out);
  EXPECT_EQ(std::u16string(u"mine"), std::u16string(out));
  SysFreeString(out);
  proxy.reset();
  ::close(raw);
}

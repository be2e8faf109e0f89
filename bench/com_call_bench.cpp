// One call across a process-boundary connection (a Unix socket pair, both ends in
// this process) carrying a 1 KB byte string each way, beside a bare socket round
// trip of the same 1 KB each way. Each reports the median and the 99th percentile
// of the single round trips besides Google Benchmark's mean.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connection.h"
#include "platform/com_object.h"

using namespace platform;
using namespace platform::com;

struct IBenchEcho : IUnknown {
  static constexpr IID iid = make_guid(0x5a0e2c11, 0x0b6e, 0x4d1a, 0x8e, 0x55, 0x21, 0x42, 0x63, 0x84, 0xa5, 0xc6);
  virtual HRESULT Exchange(BSTR in, BSTR* out) = 0;
};

template <>
struct platform::com::Interface<IBenchEcho> : platform::com::Describe<IBenchEcho, &IBenchEcho::Exchange> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT Exchange(BSTR in, BSTR* out) override { return call<&IBenchEcho::Exchange>(in, out); }
  };
};

namespace {

class Echo : public ComObject<IBenchEcho> {
 public:
  HRESULT Exchange(BSTR in, BSTR* out) override {
    *out = SysAllocStringByteLen(reinterpret_cast<const char*>(in), SysStringByteLen(in));
    return S_OK;
  }
};

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

void BM_ObjectCall1KEachWay(benchmark::State& state) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
  auto server = Connection::make(sv[0], [](std::uint16_t, Reader&, Writer& out, Connection& conn) {
    auto* e = new Echo;
    e->AddRef();
    out.value(S_OK);
    write_object(out, conn, e, info_of<IBenchEcho>());
    e->Release();
    return S_OK;
  });
  server->start();
  auto client = Connection::make(sv[1]);
  client->start();
  std::string reply;
  client->call(kActivatorId, kSlotCreateInstance, "", reply);
  Reader r(reply);
  r.value<HRESULT>();
  void* p = nullptr;
  read_object(r, *client, info_of<IBenchEcho>(), &p);
  ComPtr<IBenchEcho> echo = ComPtr<IBenchEcho>::adopt(static_cast<IBenchEcho*>(p));
  client.reset();

  Bstr in = Bstr::from_bytes(std::string(1024, 'x'));
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Bstr out;
    echo->Exchange(in.get(), out.put());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.get());
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report(state, us);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
  echo.reset();
  server->close();
}
BENCHMARK(BM_ObjectCall1KEachWay)->UseRealTime();

void BM_BareSocketRoundTrip1K(benchmark::State& state) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
  std::thread peer([fd = sv[0]] {
    std::string buf(1024, '\0');
    for (;;) {
      if (::recv(fd, buf.data(), buf.size(), MSG_WAITALL) != 1024) return;
      if (::send(fd, buf.data(), buf.size(), MSG_NOSIGNAL) != 1024) return;
    }
  });
  std::string out(1024, 'x');
  std::string in(1024, '\0');
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ::send(sv[1], out.data(), out.size(), MSG_NOSIGNAL);
    ::recv(sv[1], in.data(), in.size(), MSG_WAITALL);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report(state, us);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
  ::shutdown(sv[1], SHUT_RDWR);
  peer.join();
  ::close(sv[0]);
  ::close(sv[1]);
}
BENCHMARK(BM_BareSocketRoundTrip1K)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

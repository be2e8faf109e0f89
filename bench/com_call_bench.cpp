// One call across a process-boundary connection (a Unix socket pair, both ends in
// this process) carrying a 1 KB byte string each way, beside a bare socket round
// trip of the same 1 KB each way; then 8 clients at once (8 connections to one
// server side, one thread each), beside 8 bare round trips at once. Each reports
// the median and the 99th percentile of the single round trips besides Google
// Benchmark's mean, and `calls_per_s` for the total throughput.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bare_round_trip.h"
#include "connection.h"
#include "platform/com_object.h"

using namespace platform;
using namespace platform::com;

// Measures what the object layer adds to a socket round trip. Each object benchmark calls Exchange
// through a proxy, whose call crosses a Connection to an Echo that copies the bytes back; the bare
// benchmarks send the same bytes through a BarePeer. The single-client loops time round trips
// themselves, while the eight-client ones hand run_clients a factory that builds one closure per
// thread. Both collect microseconds per round trip, which report sorts into percentiles. An
// EchoPair has to be fully built before its first call, since its constructor fetches the proxy
// over the new connection.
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
  // Without samples, us.size() - 1 would wrap around and the lookups would read past the end.
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  // Integer arithmetic picks the index: 200 samples give 198, the 199th smallest, and a single
  // sample gives 0.
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// One client's connection with its echo object; the server end is kept open
// while the object lives.
struct EchoPair {
  std::shared_ptr<Connection> server;
  ComPtr<IBenchEcho> echo;
  EchoPair() {
    int sv[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    // Whatever request reaches this handler gets a new Echo; neither the number nor the arguments
    // are looked at. The status goes out before the object, the order in which the client reads
    // them below.
    server = Connection::make(sv[0], [](std::uint16_t, Reader&, Writer& out, Connection& conn) {
      auto* e = new Echo;
      // Holds the object across write_object; the Release below gives up this reference again.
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
    // Read only to move the reader past the status, so that read_object starts at the object.
    r.value<HRESULT>();
    void* p = nullptr;
    read_object(r, *client, info_of<IBenchEcho>(), &p);
    echo = ComPtr<IBenchEcho>::adopt(static_cast<IBenchEcho*>(p));
  }
  ~EchoPair() {
    // The proxy goes while the server end is still open. Left to member destruction, it would be
    // released only after the close.
    echo.reset();
    server->close();
  }
};

// Runs `round_trip` on `clients` threads for the benchmark's time; every single
// round trip is timed.
template <typename MakeClient>
void run_clients(benchmark::State& state, int clients, MakeClient make_client) {
  // Each thread writes only its own element and the outer vector keeps its size, so no lock is
  // needed; the joins make the samples visible here.
  std::vector<std::vector<double>> per(clients);
  std::int64_t total = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::vector<std::int64_t> counts(clients, 0);
    const auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        // Called on the client's own thread, so buffers held by the closure are not shared between
        // clients.
        auto round_trip = make_client(c);
        while (!stop.load(std::memory_order_relaxed)) {
          auto a = std::chrono::steady_clock::now();
          round_trip();
          auto b = std::chrono::steady_clock::now();
          per[c].push_back(std::chrono::duration<double, std::micro>(b - a).count());
          ++counts[c];
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    // A client finishes the round trip under way before it sees the flag, so the time is taken
    // after the joins and not assumed to be 500 ms.
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::int64_t n = 0;
    for (auto k : counts) n += k;
    total += n;
    state.SetIterationTime(seconds);
  }
  std::vector<double> us;
  for (auto& v : per) us.insert(us.end(), v.begin(), v.end());
  report(state, us);
  // The rate divides by the summed manual times: 60,000 calls over three iterations of 0.5 s give
  // 40,000 per second.
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void BM_ObjectCall1KEachWay(benchmark::State& state) {
  EchoPair pair;
  IBenchEcho* echo = pair.echo.get();
  Bstr in = Bstr::from_bytes(std::string(1024, 'x'));
  std::vector<double> us;
  // Room for 1,048,576 samples, so that regrowing the vector does not disturb the loop before
  // then.
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    Bstr out;
    echo->Exchange(in.get(), out.put());
    // Taken before `out` is freed and the sample stored; those costs enter the benchmark's mean
    // but not the percentiles.
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(out.get());
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report(state, us);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_ObjectCall1KEachWay)->UseRealTime();

void BM_BareSocketRoundTrip1K(benchmark::State& state) {
  // The size must equal that of `out` below: the peer waits for all 1024 bytes before it answers.
  const auto peer = bench::BarePeer::Unix({1024}, 1024);
  if (!peer) {
    state.SkipWithError("no socket pair");
    return;
  }
  const std::string out(1024, 'x');
  std::string in(1024, '\0');
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    peer->RoundTrip(out, in);
    auto t1 = std::chrono::steady_clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  report(state, us);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_BareSocketRoundTrip1K)->UseRealTime();

void BM_ObjectCall1KEightClients(benchmark::State& state) {
  std::vector<std::unique_ptr<EchoPair>> pairs;
  for (int c = 0; c < 8; ++c) pairs.push_back(std::make_unique<EchoPair>());
  run_clients(state, 8, [&](int c) {
    IBenchEcho* echo = pairs[c]->echo.get();
    return [echo, in = Bstr::from_bytes(std::string(1024, 'x'))] {
      Bstr out;
      echo->Exchange(in.get(), out.put());
      benchmark::DoNotOptimize(out.get());
    };
  });
}
BENCHMARK(BM_ObjectCall1KEightClients)->UseManualTime()->Iterations(3);

void BM_BareSocketRoundTrip1KEightClients(benchmark::State& state) {
  std::vector<std::unique_ptr<bench::BarePeer>> peers;
  for (int c = 0; c < 8; ++c) {
    peers.push_back(bench::BarePeer::Unix({1024}, 1024));
    if (!peers.back()) {
      state.SkipWithError("no socket pair");
      return;
    }
  }
  run_clients(state, 8, [&](int c) {
    const bench::BarePeer* peer = peers[c].get();
    // The closure is mutable because RoundTrip writes the answer into its own `in`.
    return [peer, out = std::string(1024, 'x'), in = std::string(1024, '\0')]() mutable { peer->RoundTrip(out, in); };
  });
}
BENCHMARK(BM_BareSocketRoundTrip1KEightClients)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

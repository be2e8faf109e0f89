// Requests through the communication server to simulated printers on TCP/IP over
// loopback: the linkhost program, started by the object layer as for any client,
// and lumosim printers on addresses of their own. One client on one printer and 8
// clients on 8 printers (each client its own connection to the server), beside a
// bare TCP round trip over loopback of the same bytes (the request's and the
// answer's telegram strings). Reports the median and 99th percentile of single
// requests and the requests per second. Last, the server's resident memory after
// 100 and after 10,000 opens and closes of a device (one more handle keeps the
// device itself open, so each cycle is a client's open and close of its handle;
// 50 clients cycle at once). BM_BareRequestFloor times the three round trips a
// request is made of, bare and in a row: the least a request can take.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_round_trip.h"
#include "process_memory.h"
#include "settings/config_files.h"
#include "linkhost/tavo_driver_communication.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {

constexpr int kPrinters = 8;

std::string Program(const char* name) { return platform::executable_dir() + "/" + name; }

std::string Address(int printer) {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127.79." + std::to_string(pid % 250) + "." + std::to_string(1 + printer);
}

void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// The machine root, the printers and the registered server, made once.
struct World {
  platform::TestRoot root;
  std::vector<std::unique_ptr<platform::Process>> printers;
  std::string request;  // the read of the version, as a client passes it
  bool ok = false;

  World() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string config = "[DRIVER]\r\nownAddress=1\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=0\r\nErrorFile=Linkhost\r\n";
    for (int p = 0; p < kPrinters; ++p) {
      config += "[Lumo" + std::to_string(p + 1) + "]\r\ntyp=5\r\nid=2\r\nipAddr=" + Address(p) +
                "\r\nempfPort=0\r\nforceOpenDevice=1\r\n";
    }
    const auto path = TavoConfigFilePath(kTavoDeviceFileName);
    if (!path) return;
    platform::create_directories(ReplaceFileName(*path, ""));
    if (!platform::write_file_atomic(*path, config)) return;
    for (int p = 0; p < kPrinters; ++p) {
      const std::string out = root.path() + "/lumosim" + std::to_string(p) + ".out";
      platform::ProcessOptions options;
      options.stdout_path = out;
      auto printer = std::make_unique<platform::Process>();
      if (!printer->start(Program("lumosim"), {"--tcp", Address(p)}, options)) return;
      printers.push_back(std::move(printer));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::string text;
      while (text.find("ready ") == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform::read_whole_file(out, &text);
      }
    }
    platform::Process reg;
    platform::ProcessOptions quiet;
    quiet.stdout_path = root.path() + "/regserver.out";
    if (!reg.start(Program("linkhost"), {"-RegServer"}, quiet) || reg.wait(60000) != WAIT_OBJECT_0) return;
    TavoTelMgrInit();
    platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
    tel->PutWCom(0x970C, 0);
    tel->PrepareToSend(0, 0);
    BSTR s = nullptr;
    TavoTelToBstr(tel, &s);
    FreeTel(tel);
    request.assign(reinterpret_cast<const char*>(s), platform::SysStringByteLen(s));
    platform::SysFreeString(s);
    ok = true;
  }
  ~World() {
    for (auto& p : printers) {
      p->terminate();
      p->wait(5000);
    }
  }
};

World& world() {
  static World w;
  return w;
}

struct Client;
// One object of the server held for the whole run, so that the server does not end
// (with its last object) between two benchmarks.
void KeepServer();

// One client: its own object of the server (its own connection) and an open printer.
struct Client {
  platform::ComPtr<ITavoDriverCommunication> server;
  LONG handle = -1;
  platform::Bstr request;
  std::size_t answerBytes = 0;
  // The time of each part of the last request: the send call, the receive call.
  double sendUs = 0, receiveUs = 0;

  explicit Client(int printer) : request(platform::Bstr::from_bytes(world().request)) {
    if (platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server) != S_OK) return;
    LONG state = -1;
    const std::u16string name = u"Lumo" + std::u16string(1, static_cast<char16_t>(u'1' + printer));
    if (server->Open(platform::Bstr(name).get(), platform::Bstr(u"bench").get(), &handle, &state) != S_OK ||
        state != 0) {
      handle = -1;
    }
  }
  ~Client() {
    LONG state = 0;
    if (handle >= 0) server->Close(handle, &state);
  }
  // One request and its answer: true when it came.
  bool Ask() {
    LONG receive = -1, more = -1, err = -1;
    const auto t0 = std::chrono::steady_clock::now();
    if (server->SendRequest(handle, &receive, request.get(), 10000, &err) != S_OK || err != 0) return false;
    const auto t1 = std::chrono::steady_clock::now();
    BSTR reply = nullptr;
    if (server->ReceiveResponse(handle, receive, &reply, &more, 10000, &err) != S_OK || err != 0) return false;
    sendUs = std::chrono::duration<double, std::micro>(t1 - t0).count();
    receiveUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t1).count();
    answerBytes = platform::SysStringByteLen(reply);
    platform::SysFreeString(reply);
    return true;
  }
};

void KeepServer() {
  static platform::ComPtr<ITavoDriverCommunication> keeper;
  if (!keeper) platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &keeper);
}

// Runs `clients` clients, each on its own thread and printer, for half a second
// per iteration; every request is timed.
void RunClients(benchmark::State& state, int clients) {
  if (!world().ok) {
    state.SkipWithError("the printers or the server did not start");
    return;
  }
  KeepServer();
  std::vector<std::unique_ptr<Client>> all;
  for (int c = 0; c < clients; ++c) {
    all.push_back(std::make_unique<Client>(c));
    if (all.back()->handle < 0 || !all.back()->Ask()) {
      state.SkipWithError("a printer did not open or answer");
      return;
    }
  }
  std::vector<std::vector<double>> per(clients), sends(clients), receives(clients);
  std::int64_t total = 0;
  std::atomic<int> failed{0};
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const auto t0 = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        while (!stop.load(std::memory_order_relaxed)) {
          const auto a = std::chrono::steady_clock::now();
          if (!all[c]->Ask()) ++failed;
          per[c].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
          sends[c].push_back(all[c]->sendUs);
          receives[c].push_back(all[c]->receiveUs);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (auto& t : threads) t.join();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::vector<double> us;
  for (auto& v : per) {
    us.insert(us.end(), v.begin(), v.end());
    total += static_cast<std::int64_t>(v.size());
  }
  report(state, us);
  // The two calls of a request apart: where the time goes.
  std::vector<double> sendUs, receiveUs;
  for (int c = 0; c < clients; ++c) {
    sendUs.insert(sendUs.end(), sends[c].begin(), sends[c].end());
    receiveUs.insert(receiveUs.end(), receives[c].begin(), receives[c].end());
  }
  std::sort(sendUs.begin(), sendUs.end());
  std::sort(receiveUs.begin(), receiveUs.end());
  if (!sendUs.empty()) {
    state.counters["send_median_us"] = sendUs[sendUs.size() / 2];
    state.counters["receive_median_us"] = receiveUs[receiveUs.size() / 2];
  }
  state.counters["requests_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
  state.counters["failed"] = failed.load();
}

void BM_LinkhostRequestOneClient(benchmark::State& state) { RunClients(state, 1); }
BENCHMARK(BM_LinkhostRequestOneClient)->UseManualTime()->Iterations(3);

void BM_LinkhostRequestEightClientsEightPrinters(benchmark::State& state) { RunClients(state, kPrinters); }
BENCHMARK(BM_LinkhostRequestEightClientsEightPrinters)->UseManualTime()->Iterations(3);

// A bare TCP round trip over loopback: the request's bytes out, the answer's back.
void BM_BareTcpRoundTrip(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("setup failed");
    return;
  }
  KeepServer();
  std::size_t answerBytes = 0;
  {
    Client probe(0);
    if (probe.handle < 0 || !probe.Ask()) {
      state.SkipWithError("no answer to size the round trip");
      return;
    }
    answerBytes = probe.answerBytes;
  }
  const auto peer = bench::BarePeer::Tcp({world().request.size()}, answerBytes);
  if (!peer) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const std::string out(world().request.size(), 'r');
  std::string in(answerBytes, '\0');
  std::vector<double> us;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    peer->RoundTrip(out, in);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  report(state, us);
}
BENCHMARK(BM_BareTcpRoundTrip)->UseRealTime();

// The least a request can take, with no processing anywhere: the three round trips
// it is made of, bare and in a row. The send call (a Unix-socket round trip of
// about the object call's bytes), within it the telegram to the printer and the
// printer's acknowledgement (a TCP round trip of the telegram's bytes and the
// 10-byte acknowledgement), and the receive call (a Unix-socket round trip that
// brings the answer's bytes back). Its ratio to BM_BareTcpRoundTrip is the floor
// of the request's ratio.
void BM_BareRequestFloor(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("setup failed");
    return;
  }
  constexpr std::size_t kCallBytes = 150;   // about an object call's message with a short telegram
  constexpr std::size_t kResultBytes = 30;  // about a call's result without a string
  constexpr std::size_t kAckBytes = 10;
  const std::size_t requestBytes = world().request.size();
  const auto sendCall = bench::BarePeer::Unix({kCallBytes}, kResultBytes);
  const auto line = bench::BarePeer::Tcp({requestBytes}, kAckBytes);
  const auto receiveCall = bench::BarePeer::Unix({kResultBytes}, kCallBytes);
  if (!sendCall || !line || !receiveCall) {
    state.SkipWithError("no socket pair or loopback connection");
    return;
  }
  const std::string call(kCallBytes, 'c'), result(kResultBytes, 'r'), telegram(requestBytes, 't');
  std::string callIn(kCallBytes, '\0'), resultIn(kResultBytes, '\0'), ackIn(kAckBytes, '\0');
  std::vector<double> us;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    sendCall->RoundTrip(call, resultIn);
    line->RoundTrip(telegram, ackIn);
    receiveCall->RoundTrip(result, callIn);
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  report(state, us);
}
BENCHMARK(BM_BareRequestFloor)->UseRealTime();

// The resident memory (kB) of the linkhost process serving this machine root.
long ServerRssKb() {
  const auto rss = bench::ResidentKbUnderRoot(world().root.path(), {"linkhost"});
  return rss.empty() ? -1 : rss.begin()->second;
}

// Clients cycling at once in the memory check: a close pauses 200 ms after its
// work (the server's own pacing of closes), so one client alone would need more
// than half an hour for 10,000 cycles. Each has its own object of the server.
constexpr int kCycleClients = 50;
const int kCycles = std::getenv("BENCH_CYCLES") ? std::atoi(std::getenv("BENCH_CYCLES")) : 10000;

void BM_ServerMemoryOverOpenCloseCycles(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("setup failed");
    return;
  }
  KeepServer();
  Client keeper(0);  // keeps the device open
  if (keeper.handle < 0) {
    state.SkipWithError("the printer did not open");
    return;
  }
  std::vector<platform::ComPtr<ITavoDriverCommunication>> servers(kCycleClients);
  for (auto& server : servers) {
    if (platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server) != S_OK) {
      state.SkipWithError("no object of the server");
      return;
    }
  }
  long after100 = -1, after1000 = -1, after10000 = -1;
  std::atomic<int> failed{0};
  std::atomic<int> next{0};
  // Cycles until `cycles` have been done in all, spread over the clients.
  auto runUpTo = [&](int cycles) {
    std::vector<std::thread> threads;
    for (auto& server : servers) {
      threads.emplace_back([&, server = server.get()] {
        while (next.fetch_add(1) < cycles) {
          LONG handle = -1, state_ = -1;
          if (server->Open(platform::Bstr(u"Lumo1").get(), platform::Bstr(u"bench").get(), &handle, &state_) !=
                  S_OK ||
              state_ != 0) {
            ++failed;
            continue;
          }
          if (server->Close(handle, &state_) != S_OK || state_ != 0) ++failed;
        }
      });
    }
    for (auto& t : threads) t.join();
    next = cycles;
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    runUpTo(100);
    after100 = ServerRssKb();
    // With many clients at once the server's threads and heaps settle over the first
    // few hundred cycles; the growth after that is what a long run adds.
    runUpTo(1000);
    after1000 = ServerRssKb();
    runUpTo(kCycles);
    after10000 = ServerRssKb();
  }
  state.counters["rss_kb_after_100"] = static_cast<double>(after100);
  state.counters["rss_kb_after_10000"] = static_cast<double>(after10000);
  state.counters["rss_kb_after_1000"] = static_cast<double>(after1000);
  state.counters["growth_kb"] = static_cast<double>(after10000 - after100);
  state.counters["growth_kb_from_1000"] = static_cast<double>(after10000 - after1000);
  state.counters["failed"] = failed.load();
  state.counters["cycles_per_s"] =
      kCycles / std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
BENCHMARK(BM_ServerMemoryOverOpenCloseCycles)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

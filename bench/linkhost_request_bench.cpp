// Requests through the communication server to simulated printers: the linkhost
// program, started by the object layer as for any client, and lumosim printers on
// TCP/IP addresses of their own over loopback and one on USB. One client on one
// printer over TCP/IP, 8 clients on 8 printers (each client its own connection to
// the server), and one client on the USB printer. Each reports the median and
// 99th percentile of single requests and the requests per second, and beside them,
// measured in the same run just before and after, three yardsticks and the load
// average:
// a bare TCP round trip over loopback of the same bytes (the request's and the
// answer's telegram strings), and the floor of a request (request_floor.h: its six
// one-way hops, bare) with server and printer as threads of this process and as
// processes of their own. Last, the server's resident memory after 100 and after
// 10,000 opens and closes of a device (one more handle keeps the device itself
// open, so each cycle is a client's open and close of its handle; 50 clients cycle
// at once).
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
#include "request_floor.h"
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

// The printers' names in the device file: Lumo1 .. Lumo8 on TCP/IP, LumoUsb on USB.
std::u16string TcpPrinter(int printer) { return u"Lumo" + std::u16string(1, static_cast<char16_t>(u'1' + printer)); }
const std::u16string kUsbPrinter = u"LumoUsb";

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
    config += "[LumoUsb]\r\ntyp=9\r\nid=2\r\nforceOpenDevice=1\r\n";
    const auto path = TavoConfigFilePath(kTavoDeviceFileName);
    if (!path) return;
    platform::create_directories(ReplaceFileName(*path, ""));
    if (!platform::write_file_atomic(*path, config)) return;
    for (int p = 0; p <= kPrinters; ++p) {
      const std::string out = root.path() + "/lumosim" + std::to_string(p) + ".out";
      platform::ProcessOptions options;
      options.stdout_path = out;
      auto printer = std::make_unique<platform::Process>();
      const std::vector<std::string> args = p < kPrinters ? std::vector<std::string>{"--tcp", Address(p)}
                                                          : std::vector<std::string>{"--usb", "lumousb"};
      if (!printer->start(Program("lumosim"), args, options)) return;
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

  explicit Client(const std::u16string& name) : request(platform::Bstr::from_bytes(world().request)) {
    if (platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server) != S_OK) return;
    LONG state = -1;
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

// The bytes of a request's hops, the telegram the request's own.
bench::RequestBytes Hops() {
  bench::RequestBytes b;
  b.telegram = world().request.size();
  return b;
}

// The yardsticks of one run: a bare round trip and the two floors, measured side by
// side in rounds that take turns, just before and just after the requests, so that
// a change of the machine's load falls on all of them alike.
class Yardsticks {
 public:
  explicit Yardsticks(std::size_t answerBytes)
      : bare_(bench::BarePeer::Tcp({world().request.size()}, answerBytes)),
        threads_(bench::ThreadRequestFloor::Start(Hops())),
        processes_(bench::ProcessRequestFloor::Start(Hops())),
        out_(world().request.size(), 'r'),
        in_(answerBytes, '\0') {}

  // Five rounds of 300 of each, after a few untimed ones: false when one failed.
  bool Measure() {
    if (!bare_ || !threads_ || !processes_) return false;
    for (int i = 0; i < 20; ++i) {
      if (!bare_->RoundTrip(out_, in_) || !threads_->Request() || !processes_->Request()) return false;
    }
    for (int round = 0; round < 5; ++round) {
      if (!Time(bareUs_, [&] { return bare_->RoundTrip(out_, in_); }) ||
          !Time(threadUs_, [&] { return threads_->Request(); }) ||
          !Time(processUs_, [&] { return processes_->Request(); })) {
        return false;
      }
    }
    return true;
  }
  bench::Spread Bare() { return bench::SpreadOf(bareUs_); }
  bench::Spread Threads() { return bench::SpreadOf(threadUs_); }
  bench::Spread Processes() { return bench::SpreadOf(processUs_); }

 private:
  template <class Once>
  static bool Time(std::vector<double>& us, Once&& once) {
    for (int i = 0; i < 300; ++i) {
      const auto a = std::chrono::steady_clock::now();
      if (!once()) return false;
      us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
    }
    return true;
  }

  std::unique_ptr<bench::BarePeer> bare_;
  std::unique_ptr<bench::ThreadRequestFloor> threads_;
  std::unique_ptr<bench::ProcessRequestFloor> processes_;
  const std::string out_;
  std::string in_;
  std::vector<double> bareUs_, threadUs_, processUs_;
};

// Figures of earlier benchmarks of this run, for the ratios between them.
double oneClientPerS = 0;
double oneClientTcpMedianUs = 0;

struct RunFigures {
  double perS = 0;
  bench::Spread request;
};

// Runs one client on each printer of `printers`, each on its own thread, for half
// a second per iteration; every request is timed. The yardsticks are measured just
// before and every request figure is given as a ratio to them too.
RunFigures RunClients(benchmark::State& state, const std::vector<std::u16string>& printers) {
  RunFigures figures;
  if (!world().ok) {
    state.SkipWithError("the printers or the server did not start");
    return figures;
  }
  KeepServer();
  const int clients = static_cast<int>(printers.size());
  std::vector<std::unique_ptr<Client>> all;
  for (int c = 0; c < clients; ++c) {
    all.push_back(std::make_unique<Client>(printers[c]));
    if (all.back()->handle < 0 || !all.back()->Ask()) {
      state.SkipWithError("a printer did not open or answer");
      return figures;
    }
  }
  const double loadBefore = bench::LoadAverage();
  Yardsticks yard(all[0]->answerBytes);
  if (!yard.Measure()) {
    state.SkipWithError("no socket pair, loopback connection or floor process");
    return figures;
  }
  std::vector<std::vector<double>> per(clients), sends(clients), receives(clients);
  std::int64_t total = 0;
  double seconds = 0;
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
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(took);
    seconds += took;
  }
  if (!yard.Measure()) {
    state.SkipWithError("a yardstick failed");
    return figures;
  }
  const double load = (loadBefore + bench::LoadAverage()) / 2;
  const bench::Spread bare = yard.Bare(), threads = yard.Threads(), processes = yard.Processes();
  std::vector<double> us;
  for (auto& v : per) {
    us.insert(us.end(), v.begin(), v.end());
    total += static_cast<std::int64_t>(v.size());
  }
  figures.request = bench::SpreadOf(us);
  state.counters["median_us"] = figures.request.median;
  state.counters["p99_us"] = figures.request.p99;
  state.counters["load1"] = load;
  state.counters["bare_us"] = bare.median;
  state.counters["floor_threads_us"] = threads.median;
  state.counters["floor_processes_us"] = processes.median;
  state.counters["floor_processes_p99_us"] = processes.p99;
  state.counters["x_bare"] = figures.request.median / bare.median;
  state.counters["x_floor_threads"] = figures.request.median / threads.median;
  state.counters["x_floor_processes"] = figures.request.median / processes.median;
  state.counters["p99_x_floor_processes"] = figures.request.p99 / processes.p99;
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
  figures.perS = seconds > 0 ? static_cast<double>(total) / seconds : 0;
  return figures;
}

void BM_LinkhostRequestOneClient(benchmark::State& state) {
  const RunFigures f = RunClients(state, {TcpPrinter(0)});
  oneClientPerS = f.perS;
  oneClientTcpMedianUs = f.request.median;
}
BENCHMARK(BM_LinkhostRequestOneClient)->UseManualTime()->Iterations(3);

// Its `x_one_client`: its requests per second over those of one client on one
// printer, earlier in the same run.
void BM_LinkhostRequestEightClientsEightPrinters(benchmark::State& state) {
  std::vector<std::u16string> printers;
  for (int p = 0; p < kPrinters; ++p) printers.push_back(TcpPrinter(p));
  const RunFigures f = RunClients(state, printers);
  if (oneClientPerS > 0) state.counters["x_one_client"] = f.perS / oneClientPerS;
}
BENCHMARK(BM_LinkhostRequestEightClientsEightPrinters)->UseManualTime()->Iterations(3);

// One client on the USB printer: a request there is the two calls with no
// acknowledgement on the line. Its `x_tcp`: its median over that of one client
// over TCP/IP, earlier in the same run.
void BM_LinkhostUsbRequestOneClient(benchmark::State& state) {
  const RunFigures f = RunClients(state, {kUsbPrinter});
  if (oneClientTcpMedianUs > 0) state.counters["x_tcp"] = f.request.median / oneClientTcpMedianUs;
}
BENCHMARK(BM_LinkhostUsbRequestOneClient)->UseManualTime()->Iterations(3);

// A bare TCP round trip over loopback: the request's bytes out, the answer's back.
void BM_BareTcpRoundTrip(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("setup failed");
    return;
  }
  KeepServer();
  std::size_t answerBytes = 0;
  {
    Client probe(TcpPrinter(0));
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

// The least a request can take, with no processing anywhere: its six one-way hops,
// bare (request_floor.h), with server and printer as threads of this process
// (three round trips in a row) and as processes of their own (the hops between
// the processes a request crosses). Their ratios to BM_BareTcpRoundTrip are the
// floors of a request's ratio.
template <class Floor>
void BareRequestFloor(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("setup failed");
    return;
  }
  const auto floor = Floor::Start(Hops());
  if (!floor) {
    state.SkipWithError("no socket pair, loopback connection or floor process");
    return;
  }
  std::vector<double> us;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    floor->Request();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a).count());
  }
  report(state, us);
  state.counters["load1"] = bench::LoadAverage();
}
void BM_BareRequestFloor(benchmark::State& state) { BareRequestFloor<bench::ThreadRequestFloor>(state); }
BENCHMARK(BM_BareRequestFloor)->UseRealTime();
void BM_BareRequestFloorProcesses(benchmark::State& state) { BareRequestFloor<bench::ProcessRequestFloor>(state); }
BENCHMARK(BM_BareRequestFloorProcesses)->UseRealTime();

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
  Client keeper(TcpPrinter(0));  // keeps the device open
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

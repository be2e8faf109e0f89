// The whole print chain over TCP/IP on loopback, with the built programs: the
// spooler daemon (spoold) with the port monitor libspoolgate.so, the
// communication server (linkhost, started by the object layer) and a simulated
// Lumo 80 printer (lumosim) on an address of its own.
//
// - One label page of 640 x 1600 dots, two copies: from `spoolctl print -d`
//   (rendering through the driver stand-in and the raster plug-in included) to
//   the job reported sent, by which time the printer has written both pictures.
// - Beside it, the same sequence of request and answer round trips as that job
//   made at the printer (sizes from the printer's record) over a bare loopback
//   TCP socket: what the chain costs beyond the bytes on the line.
// - The resident memory of each process (spoold, linkhost, lumosim) after 10 and
//   after 1,000 small jobs (BENCH_CYCLES sets the larger count), submitted as RAW
//   job markup through the spooler's client calls.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_round_trip.h"
#include "process_memory.h"
#include "platform/files.h"
#include "platform/job_devmode.h"
#include "platform/printer_description.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/service.h"
#include "platform/test_root.h"
#include "platform/unidrv_render.h"
#include "platform/winspool.h"
#include "settings/monitor_paths.h"
#include "sim/label_png.h"

namespace {

constexpr const char* kPrinter = "Lumo 80";
constexpr const char16_t* kPrinter16 = u"Lumo 80";

std::string Program(const std::string& name) { return platform::executable_dir() + "/" + name; }

std::string Address() { return "127.82." + std::to_string(::getpid() % 250) + ".1"; }

// Runs a program to its end; its standard output, or nothing when it failed.
std::string g_lastFailure;  // what the last program that failed said

std::optional<std::string> Run(const std::string& program, const std::vector<std::string>& args,
                               const std::string& out) {
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  platform::Process p;
  std::string text;
  if (!p.start(Program(program), args, options) || p.wait(120000) != WAIT_OBJECT_0 || p.exit_code() != 0) {
    platform::read_whole_file(out + ".err", &g_lastFailure);
    platform::read_whole_file(out, &text);
    g_lastFailure = program + ": " + text + g_lastFailure;
    return std::nullopt;
  }
  platform::read_whole_file(out, &text);
  return text;
}

bool Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

// A label of width x height dots with bars and a pattern that gives the
// compressor work.
sim::LabelPicture Pattern(unsigned width, unsigned height) {
  sim::LabelPicture p;
  p.width = width;
  p.height = height;
  for (unsigned y = 0; y < height; ++y) {
    sim::Bytes row((width + 7) / 8, 0);
    for (unsigned x = 0; x < width; ++x) {
      if (y % 40 < 3 || (x / 8 + y / 16) % 5 == 0 || (x * 7 + y * y) % 13 < 2) row[x / 8] |= 0x80 >> (x % 8);
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

// The machine root with the chain set up once: files, settings, the printer, the
// server registered, the daemon installed, and a Lumo printer whose default is
// the form "Label 80x201" (80.5 x 201.2 mm: 640 x 1600 dots) in two copies.
struct World {
  platform::TestRoot root;
  std::unique_ptr<platform::Process> printer;
  std::string page;    // the 640 x 1600 label as a PNG file
  std::string small;   // a small label's job markup, for the memory run
  int runs = 0;
  bool ok = false;

  std::string Out() { return root.path() + "/run" + std::to_string(++runs); }
  std::optional<std::string> Ctl(const std::vector<std::string>& args) { return Run("spoolctl", args, Out()); }

  World() {
    const std::string system32 = "C:\\Windows\\System32";
    platform::create_directories(system32);
    for (const auto& [from, as] : {std::pair<std::string, std::string>{SPOOLGATE_MODULE, "libspoolgate.so"},
                                   {DOTFORGE_MODULE, "libdotforge.so"},
                                   {LUMO_DESCRIPTION, "lumo.desc"},
                                   {Program("unidrv-render"), "unidrv-render"}}) {
      std::error_code ec;
      std::filesystem::copy_file(from, platform::to_native_path(system32 + "\\" + as),
                                 std::filesystem::copy_options::overwrite_existing, ec);
      if (ec) return;
    }
    const std::string config = "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config";
    platform::create_directories(config);
    const std::string device = "[DRIVER]\r\nownAddress=1\r\n[DEBUG]\r\nLogError=1\r\nDebugLevel=0\r\n"
                               "ErrorFile=Linkhost\r\n[LUMOTEST]\r\nbereich=2\r\ntavotyp=19\r\ntyp=5\r\nid=2\r\nipAddr=" +
                               Address() + "\r\nempfPort=0\r\nforceOpenDevice=1\r\n";
    if (!platform::write_file_atomic(platform::to_native_path(config + "\\CorvelDrvDev.ini"), device)) return;
    platform::WritePrivateProfileStringA("General", "CleanUpAfterSeconds", "0", getSettingsFilePath().c_str());
    platform::create_directories(GetLogFolder());
    char definition[1024];
    if (!GetPrinterCfgFile(std::string_view(kPrinter), definition, sizeof definition, true)) return;
    platform::write_file_atomic(definition, "GWA2_DRUCKAUSGABE=2\r\nGL5F_DRUCK_GESCHW=150\r\nGW9B_180GRAD_ETIKET=1\r\n");

    page = root.path() + "/page.png";
    std::string error;
    if (!sim::WriteLabelPng(page, Pattern(640, 1600), &error)) return;

    const std::string out = root.path() + "/lumosim.out";
    platform::ProcessOptions options;
    options.stdout_path = out;
    printer = std::make_unique<platform::Process>();
    if (!printer->start(Program("lumosim"), {"--tcp", Address(), "--out", root.path() + "/printed"}, options)) return;
    std::string text;
    for (int i = 0; i < 2000 && text.find("ready ") == std::string::npos && Sleep(10); ++i) {
      platform::read_whole_file(out, &text);
    }
    if (text.find("ready ") == std::string::npos) return;
    if (!Run("linkhost", {"-RegServer"}, Out()) || !Run("spoold", {"-install"}, Out())) return;
    if (!Ctl({"monitor", "add", "ORVANTA LUMO-Port", "libspoolgate.so"}) ||
        !Ctl({"driver", "add", "Lumo-80", "%WINDIR%\\System32\\unidrv-render", "%WINDIR%\\System32\\lumo.desc",
              "%WINDIR%\\System32\\libdotforge.so"}) ||
        !Ctl({"form", "add", "Label 80x201", "80500", "201200"})) {
      return;
    }
    platform::JobDevmode mode{platform::blank_devmode(), {}};
    mode.devmode.dmFields = DM_FORMNAME | DM_COPIES;
    mode.devmode.dmCopies = 2;
    std::u16string(u"Label 80x201").copy(mode.devmode.dmFormName, 12);
    std::vector<std::uint8_t> devmode = platform::join_devmode(mode);
    std::u16string name = kPrinter16, port = u"LUMOTEST", driver = u"Lumo-80";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
    HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    if (!h) return;
    platform::ClosePrinter(h);
    if (!Ctl({"printer", "set-data", kPrinter, "OrvantaID", "{01234567-89AB-CDEF-0123-456789ABCDEF}"})) return;

    // The small label's markup, rendered once.
    auto description = platform::load_printer_description(LUMO_DESCRIPTION, &error);
    if (!description) return;
    platform::RenderJob job;
    job.plugin_path = DOTFORGE_MODULE;
    platform::LabelBitmap bitmap(200, 100);
    const sim::LabelPicture smallPicture = Pattern(200, 100);
    for (unsigned y = 0; y < 100; ++y) std::copy(smallPicture.rows[y].begin(), smallPicture.rows[y].end(), bitmap.row(y));
    auto markup = platform::render_label(*description, job, bitmap, &error);
    if (!markup) return;
    small = *markup;
    ok = true;
  }

  ~World() {
    const int pid = platform::service_process_id(platform::kSpoolerServiceName);
    if (pid > 0) {
      SERVICE_STATUS status{};
      platform::control_service(platform::kSpoolerServiceName, SERVICE_CONTROL_STOP, &status);
      for (int i = 0; i < 1500 && ::kill(pid, 0) == 0 && Sleep(10); ++i) {
      }
    }
    if (printer) {
      printer->terminate();
      printer->wait(5000);
    }
  }

  // Prints the page with spoolctl and waits for it; false when it did not print.
  bool PrintPage() {
    const auto printed = Ctl({"print", "-d", "-P", kPrinter, page});
    if (!printed || printed->rfind("job ", 0) != 0) return false;
    const auto waited = Ctl({"wait", "-P", kPrinter, printed->substr(4, printed->size() - 5), "-t", "120"});
    if (waited && *waited != "sent to printer\n") g_lastFailure = "wait: " + *waited;
    return waited && *waited == "sent to printer\n";
  }

  std::string Record() {
    std::string record;
    platform::read_whole_file(root.path() + "/printed/commands.txt", &record);
    return record;
  }
};

World& world() {
  static World w;
  return w;
}

// The sizes of the requests of the printer's record from line `from` on: a pixel
// block's bytes and its telegram's frame, else a short telegram.
std::vector<std::size_t> RequestSizes(const std::string& record, std::size_t from) {
  std::vector<std::size_t> sizes;
  std::istringstream lines(record);
  std::string line;
  for (std::size_t n = 0; std::getline(lines, line); ++n) {
    if (n < from) continue;
    std::size_t bytes = 0;
    const auto at = line.find(" bytes ");
    if (at != std::string::npos) bytes = std::strtoul(line.c_str() + at + 7, nullptr, 10);
    // A telegram travels as hexadecimal text: two characters a byte, and a
    // frame of about 24 bytes.
    sizes.push_back(2 * (bytes + 24));
  }
  return sizes;
}

std::size_t LineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

std::vector<std::size_t> g_pageRequests;  // the page's requests, from its first print

void BM_PrintChainLabelPageTwoCopies(benchmark::State& state) {
  World& w = world();
  if (!w.ok) {
    state.SkipWithError("the chain did not set up");
    return;
  }
  std::size_t before = LineCount(w.Record());
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!w.PrintPage()) {
      state.SkipWithError(("the page did not print: " + g_lastFailure).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    const std::string record = w.Record();
    g_pageRequests = RequestSizes(record, before);
    before = LineCount(record);
  }
  state.counters["requests"] = static_cast<double>(g_pageRequests.size());
}
BENCHMARK(BM_PrintChainLabelPageTwoCopies)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The page's request and answer round trips over a bare loopback socket.
void BM_BareLoopbackSameRoundTrips(benchmark::State& state) {
  if (g_pageRequests.empty()) {
    state.SkipWithError("the page was not printed first");
    return;
  }
  constexpr std::size_t kAnswer = 2 * (8 + 24);
  const std::vector<std::size_t> sizes = g_pageRequests;
  const auto peer = bench::BarePeer::Tcp(sizes, kAnswer);
  if (!peer) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::string out, in(kAnswer, '\0');
  for (auto _ : state) {
    for (std::size_t size : sizes) {
      out.assign(size, 'r');
      peer->RoundTrip(out, in);
    }
  }
  state.counters["requests"] = static_cast<double>(sizes.size());
}
BENCHMARK(BM_BareLoopbackSameRoundTrips)->Unit(benchmark::kMillisecond);

// The resident memory (kB) of each process of the chain of this machine root, by
// its program's name.
std::map<std::string, long> ChainRssKb() {
  return bench::ResidentKbUnderRoot(world().root.path(), {"spoold", "linkhost", "lumosim"});
}

const int kJobs = std::getenv("BENCH_CYCLES") ? std::atoi(std::getenv("BENCH_CYCLES")) : 1000;

// Submits `count` RAW jobs of the small label's markup, ten at a time, and waits
// for each; the number that did not print.
int PrintSmallJobs(int count) {
  World& w = world();
  HANDLE h = nullptr;
  std::u16string name = kPrinter16;
  if (!platform::OpenPrinterW(name.c_str(), &h, nullptr)) return count;
  int failed = 0;
  for (int done = 0; done < count;) {
    std::vector<DWORD> ids;
    for (int i = 0; i < 10 && done + static_cast<int>(ids.size()) < count; ++i) {
      std::u16string doc = u"small", type = u"RAW";
      DOC_INFO_1W info{doc.data(), nullptr, type.data()};
      const DWORD id = platform::StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
      DWORD written = 0;
      if (!id || !platform::WritePrinter(h, w.small.data(), static_cast<DWORD>(w.small.size()), &written) ||
          !platform::EndDocPrinter(h)) {
        ++failed;
        ++done;
        continue;
      }
      ids.push_back(id);
    }
    for (DWORD id : ids) {
      platform::JobOutcome outcome;
      for (int i = 0; i < 60000 && !platform::GetJobOutcome(h, id, &outcome) && Sleep(1); ++i) {
      }
      if (outcome.result != platform::JobOutcome::Result::kSent) ++failed;
      ++done;
    }
  }
  platform::ClosePrinter(h);
  return failed;
}

void BM_ChainMemoryOverJobs(benchmark::State& state) {
  if (!world().ok) {
    state.SkipWithError("the chain did not set up");
    return;
  }
  std::map<std::string, long> after10, afterAll;
  int failed = 0;
  for (auto _ : state) {
    failed += PrintSmallJobs(10);
    after10 = ChainRssKb();
    failed += PrintSmallJobs(kJobs - 10);
    afterAll = ChainRssKb();
  }
  for (const auto& [program, kb] : after10) {
    state.counters[program + "_rss_kb_after_10"] = static_cast<double>(kb);
    state.counters[program + "_rss_kb_after_" + std::to_string(kJobs)] = static_cast<double>(afterAll[program]);
    state.counters[program + "_growth_kb"] = static_cast<double>(afterAll[program] - kb);
  }
  state.counters["failed"] = failed;
}
BENCHMARK(BM_ChainMemoryOverJobs)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

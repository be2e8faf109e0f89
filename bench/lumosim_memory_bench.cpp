// The resident memory of the simulated printer program (lumosim) on a serial
// line after 10 print jobs and after 1,000 (BENCH_CYCLES sets the larger count).
// The bench plays the server's side of the block protocol on the COM port that
// lumosim maps: each job locks the printer, clears its memory, writes a 640 x 200
// dot page in 5 pixel blocks, prints it and unlocks, every request and answer
// a block of its own. lumosim writes the labels and its command record into an
// output folder, as it does in the demonstration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/serial.h"
#include "platform/test_root.h"
#include "printer_test_support.h"
#include "process_memory.h"
#include "sim/telegram_bytes.h"

namespace {

constexpr unsigned kCom = 9;
constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kRows = 200;
constexpr std::uint32_t kRowsPerBlock = 40;
const int kJobs = std::getenv("BENCH_CYCLES") ? std::atoi(std::getenv("BENCH_CYCLES")) : 1000;

// The server's end of the block protocol: a request goes as enquiry and block,
// each acknowledged; the answer comes as enquiry and block, and is acknowledged.
class ServerLine {
 public:
  bool Open() { return port_.open("COM" + std::to_string(kCom)); }

  // The answer to `request`, or nothing when the printer did not take or answer it.
  std::optional<sim::Bytes> Ask(const sim::Bytes& request) {
    const std::string text = sim::ToHex(request);
    char check = 0x03;
    for (char c : text) check ^= c;
    if (!Write("\x05") || Read() != 0x06) return std::nullopt;
    if (!Write("\x01" + text + "\x03" + check) || Read() != 0x06) return std::nullopt;
    if (Read() != 0x05 || !Write("\x06")) return std::nullopt;
    if (Read() != 0x01) return std::nullopt;
    std::string answer;
    for (int byte = Read(); byte != 0x03; byte = Read()) {
      if (byte < 0) return std::nullopt;
      answer += static_cast<char>(byte);
    }
    Read();  // the check byte
    if (!Write("\x06")) return std::nullopt;
    return sim::FromHex(answer, false);
  }

 private:
  bool Write(const std::string& bytes) {
    DWORD written = 0;
    return port_.write(bytes.data(), static_cast<DWORD>(bytes.size()), &written) && written == bytes.size();
  }
  int Read() {
    BYTE byte = 0;
    return port_.read_byte(&byte, 10000) == ERROR_SUCCESS ? byte : -1;
  }
  platform::SerialPort port_;
};

// One print job; false when a request was not answered.
bool PrintJob(ServerLine& line) {
  const auto lock = line.Ask(sim_test::ReadRequest(0xA204));
  if (!lock || lock->size() < 4) return false;
  std::uint32_t handle = 0;
  for (std::size_t i = lock->size() - 4; i < lock->size(); ++i) handle = handle << 8 | (*lock)[i];
  if (!line.Ask(sim_test::WriteRequest(0xA207, handle))) return false;
  for (std::uint32_t row = 0; row < kRows; row += kRowsPerBlock) {
    sim::Bytes pixels(kWidth / 8 * kRowsPerBlock);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 + row) % 251);
    if (!line.Ask(sim_test::PixelBlock(handle, kWidth, 80, row, 0, pixels))) return false;
  }
  return line.Ask(sim_test::WriteRequest(0xA206, handle)) && line.Ask(sim_test::WriteRequest(0xA205, handle));
}

void BM_LumosimSerialMemoryOverJobs(benchmark::State& state) {
  platform::TestRoot root;
  const std::string out = root.path() + "/lumosim.out";
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  platform::Process program;
  if (!program.start(platform::executable_dir() + "/lumosim",
                     {"--com", std::to_string(kCom), "--out", root.path() + "/printed"}, options)) {
    state.SkipWithError("lumosim did not start");
    return;
  }
  std::string text;
  for (int i = 0; i < 400 && text.find("ready") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    platform::read_whole_file(out, &text);
  }
  ServerLine line;
  if (text.find("ready") == std::string::npos || !line.Open()) {
    state.SkipWithError("lumosim did not get ready on its COM port");
    program.terminate(true);
    program.wait(5000);
    return;
  }
  long after10 = 0, afterAll = 0;
  int failed = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) failed += !PrintJob(line);
    after10 = bench::ResidentKbUnderRoot(root.path(), {"lumosim"})["lumosim"];
    for (int i = 10; i < kJobs; ++i) failed += !PrintJob(line);
    afterAll = bench::ResidentKbUnderRoot(root.path(), {"lumosim"})["lumosim"];
  }
  state.counters["rss_kb_after_10"] = static_cast<double>(after10);
  state.counters["rss_kb_after_" + std::to_string(kJobs)] = static_cast<double>(afterAll);
  state.counters["growth_kb"] = static_cast<double>(afterAll - after10);
  state.counters["failed"] = failed;
  program.terminate();
  program.wait(5000);
}
BENCHMARK(BM_LumosimSerialMemoryOverJobs)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

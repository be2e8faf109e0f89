// One telegram of 900 bytes through the server's serial link to a simulated device
// on a paced line (each byte takes its 10 bits at the line's rate), at 9600 and
// 115200 baud. Timed from handing the telegram to the link until the device has
// acknowledged its block (enquiry, acknowledgement, block, acknowledgement). Beside
// the wall time stands the line time of the bytes that actually passed in either
// direction in that span, read back from the device's record of the line, so the
// protocol's own overhead (turn-arounds, waits) shows as the difference.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "links/serial/com_link_threads.h"
#include "links/serial/tavo_link_com.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "settings/config_files.h"
#include "settings/config_link_com.h"
#include "sim/device_core.h"
#include "sim/serial_device.h"
#include "sim/telegram_bytes.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

constexpr unsigned kPort = 7;
constexpr std::size_t kTelegramBytes = 900;

// A version read carrying a data block, 900 bytes in all.
sim::Bytes Telegram() {
  const std::size_t header = 4 + 2 + 2;  // header, command code, block length
  auto bytes = sim::TelegramBuilder(sim::kCodeVersion, 1, 2).Block(std::string(kTelegramBytes - header, 'L')).Build();
  return bytes;
}

bool WriteLinkFile(long baud) {
  const auto path = TavoConfigFilePath(kTavoLinkFileName);
  if (!path) return false;
  platform::create_directories(ReplaceFileName(*path, ""));
  return platform::write_file_atomic(
      *path, "[COM" + std::to_string(kPort) + "]\r\nBaudrate=" + std::to_string(baud) + "\r\n");
}

// Sends the telegram and waits for the device's acknowledgement of its block: the
// send result (0 when acknowledged).
SHORT SendOnce(CTavoLinkCom& link, const sim::Bytes& bytes) {
  CTavoTel* tel = CreateTel(nullptr, nullptr, 0, static_cast<WORD>(bytes.size() + 4));
  if (!tel) return -1;
  tel->SetContent(bytes.data(), bytes.size());
  tel->CreateSendEvent();
  link.PutSendTel(tel);
  tel->SendEvent()->Wait(INFINITE);
  const SHORT result = tel->sendResult;
  FreeTel(tel);
  return result;
}

void BM_SerialTelegramOnPacedLine(benchmark::State& state) {
  const long baud = state.range(0);
  platform::TestRoot root;
  TavoTelMgrInit();
  if (!WriteLinkFile(baud)) {
    state.SkipWithError("the link settings could not be written");
    TavoTelMgrExit();
    return;
  }
  std::atomic<int> replies{0};
  sim::DeviceCore core;
  sim::LineOptions line;
  line.paced = true;
  {
    sim::SerialDevice device(core, sim::LineRole::kDevice, line);
    CTavoConfigLinkCom settings(nullptr, "Dev", 1);
    settings.SetNummer(kPort);
    settings.Read();
    CTavoLinkCom link(&settings, TavoSerialThreads([&](CTavoTel* tel) {
                        FreeTel(tel);
                        ++replies;
                      }));
    if (!device.Start(kPort) || link.Init() != 0) {
      state.SkipWithError("the simulated line or the link did not start");
    } else {
      const sim::Bytes telegram = Telegram();
      double wallSeconds = 0, lineSeconds = 0;
      std::size_t lineBytes = 0;
      int failed = 0;
      for (auto _ : state) {
        device.ClearLine();
        const auto t0 = std::chrono::steady_clock::now();
        const SHORT result = SendOnce(link, telegram);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        if (result != 0) ++failed;
        // The bytes of this exchange in either direction, each at the rate it passed.
        double lineTime = 0;
        std::size_t count = 0;
        for (const auto& b : device.Line()) {
          if (b.baud == 0) continue;
          lineTime += 10.0 / b.baud;
          ++count;
        }
        wallSeconds += wall;
        lineSeconds += lineTime;
        lineBytes = count;
        // The device's answer travels after the acknowledgement: let it pass (not
        // timed) so that the next telegram finds an idle line.
        state.PauseTiming();
        const int want = replies.load() + 1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (replies.load() < want && std::chrono::steady_clock::now() < until) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        device.WaitIdle(5000);
        state.ResumeTiming();
      }
      const double n = static_cast<double>(state.iterations());
      state.counters["wall_ms"] = wallSeconds / n * 1000;
      state.counters["line_ms"] = lineSeconds / n * 1000;
      state.counters["wall_over_line"] = lineSeconds > 0 ? wallSeconds / lineSeconds : 0;
      state.counters["line_bytes"] = static_cast<double>(lineBytes);
      state.counters["failed"] = failed;
    }
    link.Exit();
    device.Stop();
  }
  TavoTelMgrExit();
}
BENCHMARK(BM_SerialTelegramOnPacedLine)->Arg(9600)->Arg(115200)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

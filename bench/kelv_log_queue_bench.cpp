// The set-up program's utility library: one logger line to the debugger channel
// (the sink discards it), and one element handed from a producer thread to a
// consumer through the waiting queue.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "kelv/log/debuglogger.h"
#include "kelv/queues/kelvqueue.h"
#include "platform/debug_output.h"

using namespace nsKelvUtilities;

static void BM_LoggerLine(benchmark::State& state) {
  platform::set_debug_sink([](std::string_view) {});
  auto* logger = CDebugLogger::GetInstance();
  logger->SetType(CDebugLogger::kTypeDebugger);
  for (auto _ : state) {
    logger->Print(30, u"nsKelvUtilities::CThread::Start", u"Thread >%s< with ID >0x%.08X< started", u"device",
                  0x1234u);
  }
  CDebugLogger::DestroySingleton();
  platform::set_debug_sink({});
}
BENCHMARK(BM_LoggerLine);

static void BM_PendQueueHandOver(benchmark::State& state) {
  platform::set_debug_sink([](std::string_view) {});
  CDebugLogger::GetInstance()->SetLogLevelValue(50);  // the queue's trace lines are dropped
  CKelvPendQueue queue(u"bench");
  std::atomic<bool> done{false};
  std::thread consumer([&] {
    while (!done) delete queue.WaitAndDequeue(10);
    while (CKelvQueueElement* e = queue.WaitAndDequeue(0)) delete e;
  });
  for (auto _ : state) queue.Enqueue(new CKelvQueueElement());
  done = true;
  consumer.join();
  CDebugLogger::DestroySingleton();
  platform::set_debug_sink({});
}
BENCHMARK(BM_PendQueueHandOver);

BENCHMARK_MAIN();

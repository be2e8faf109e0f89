// The dual-port memory driver against the simulated card: the start sequence,
// round trips (large ones in parts), statuses, stray and late answers, handles,
// the card stop and restart, and a card that is absent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <numeric>
#include <thread>

#include "card_fixture.h"
#include "driver/dpr_driver.h"
#include "log/service_log.h"
#include "platform/clock.h"

namespace profibus {
namespace {

class Driver : public testing::SimCard {
 protected:
  void TearDown() override {
    DprCloseCard(kCard);
    DprSetSpontHandler(nullptr);
    testing::SimCard::TearDown();
  }
  PbError start(std::uint8_t tasks) {
    DprTaskRecord task{tasks, 0, 0};
    PbError r = DprStartCard(task, kCard);
    if (r == 0) {
      EXPECT_EQ(task.area_size, 7168);
    }
    return r;
  }
  static PbError echo(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* out, std::uint16_t code = 1) {
    DprRequestParams req;
    req.layer = pbcard::kEchoLayer;
    req.code = code;
    req.raw.assign(in.begin(), in.end());
    PbError r = DprRequest(req, out, kCard);
    // The card echoes the pair-exchanged bytes; exchange them back.
    if (out)
      for (std::size_t i = 0; i + 1 < out->size(); i += 2) std::swap((*out)[i], (*out)[i + 1]);
    return r;
  }
};

TEST_F(Driver, StartRunsHandshakeResetLayoutAndClockInOrder) {
  auto logger = std::make_unique<DmrServiceLogger>(root.path() + "/profibus.log", 5, 10000000, 1, "", true, true, 0);
  ASSERT_TRUE(logger->Open());
  logger->SetTag("STA");
  SetServiceLogger(logger.get());
  ASSERT_EQ(start(20), 0);
  platform::SystemTime now = platform::local_time();
  EXPECT_TRUE(in_order(firmware->trace(),
                       {"handshake", "reset asserted", "reset released", "zero fill", "counter 1111", "handshake",
                        "req 6100/4 len 8", "tasmem 1 tasks 20", "req 6100/4 len 2", "tasmem 2",
                        "req 3700/51 len 30", "clock set", "req 3700/2 len 4", "clock start"}))
      << ::testing::PrintToString(firmware->trace());
  for (const auto& t : firmware->trace()) {
    if (t.rfind("clock set", 0) == 0) {
      EXPECT_NE(t.find(" " + std::to_string(now.month) + " " + std::to_string(now.year)), std::string::npos) << t;
    }
    EXPECT_NE(t, "clock start with a wrong value");
  }
  {
    pbcard::ShmLock lock(firmware->shm());
    EXPECT_EQ(firmware->shm()->mem[kOffTaskCount], 20);
  }
  EXPECT_EQ(DprDataPartSize(kCard), kSplitDataSize);
  DprCloseCard(kCard);
  SetServiceLogger(nullptr);
  std::ifstream in(root.path() + "/profibus.log", std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The receiver's last poll found nothing: its wait used up ends it as an error.
  for (const char* line : {"| STA | [0]TasInit, error = 0\r\n", "| STA | [0]Sending Thread started\r\n",
                           "| STA | [0]Receiving Thread started\r\n", "| STA | [0]Sending thread ended\r\n",
                           "| STA | [0]Receiving thread ended due to error 6154\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_EQ(log.find("| STA | [0]Receiving thread ended\r\n"), std::string::npos);
}

TEST_F(Driver, TaskMemoryKeptByTheCardIsCheckedAndReused) {
  // The card's task count must match: then only the layout switch is repeated.
  firmware->keep_task_memory(20);
  ASSERT_EQ(start(20), 0);
  int sub2 = 0;
  for (const auto& t : firmware->trace()) sub2 += t == "tasmem 2";
  EXPECT_EQ(sub2, 2);
  EXPECT_EQ(DprDataPartSize(kCard), kSplitDataSize);
  DprCloseCard(kCard);
  firmware->keep_task_memory(12);
  EXPECT_EQ(start(20), kErrNotStarted);
}

TEST_F(Driver, InterruptSignalWakesTheReceiverOnlyForItsMessage) {
  testing::ServiceLog log(root.path(), 5);
  ASSERT_EQ(start(2), 0);
  DprIsrSignal(1024, kCard);
  DprIsrSignal(1025, 7);  // no such card: nothing happens
  std::vector<std::uint8_t> out;
  ASSERT_EQ(echo({1, 2}, &out), 0);
  EXPECT_FALSE(log.has("RT: DPR_EVENT_ISR !!!"));
  DprIsrSignal(1025, kCard);
  EXPECT_TRUE(log.wait_for("[0]RT: DPR_EVENT_ISR !!!\r\n", 5000));
  ASSERT_EQ(echo({3, 4}, &out), 0);  // the card is still read afterwards
  EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 4}));
}

TEST_F(Driver, DeadReceiverIsReportedAndTheLogKept) {
  testing::ServiceLog log(root.path(), 1);
  ASSERT_EQ(start(2), 0);
  DprSetSpontHandler([](int, const DprHeader&, const std::uint8_t*, std::size_t) {
    throw std::runtime_error("handler failed");
  });
  firmware->inject({{128, 0, 4600, 51}, {1, 2}, {}});
  ASSERT_TRUE(log.wait_for("[0]Receiving thread ended due to error 6168\r\n", 10000));
  EXPECT_TRUE(log.has("[0]RT: !!! DprTaskGet Exception\r\n"));
  DprRequestParams req;
  req.layer = pbcard::kEchoLayer;
  req.code = 1;
  req.wait_ms = 300;
  EXPECT_EQ(DprRequest(req, nullptr, kCard), kErrTimeout);
  EXPECT_TRUE(log.has("[0]Receiving thread (hdl="));
  EXPECT_TRUE(log.has(") not alive, exit status 6168\r\n"));
  // A copy of the log as it was when the thread was found dead, kept once.
  std::ifstream copy(log.path() + ".rec0", std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("Receiving thread ended due to error 6168"), std::string::npos);
  EXPECT_EQ(DprCloseCard(kCard), 0);
}

// A log whose first line holding all of `triggers` fails, as a logger short of
// memory would.
class FailingLog : public DmrServiceLogger {
 public:
  FailingLog(const std::string& path, std::vector<std::string> triggers)
      : DmrServiceLogger(path, 3, 10000000, 1, "", true, true, 0), triggers_(std::move(triggers)) {}
  int WriteLine(const std::string& tag, const std::string& text) override {
    bool hit = true;
    for (const auto& t : triggers_) hit = hit && text.find(t) != std::string::npos;
    if (hit && !failed_.exchange(true)) throw std::runtime_error("log failed");
    return DmrServiceLogger::WriteLine(tag, text);
  }

 private:
  const std::vector<std::string> triggers_;
  std::atomic<bool> failed_{false};
};

TEST_F(Driver, AFailureInTheSendingThreadEndsItLoggedAndLosesNothing) {
  testing::ServiceLog log(root.path(), [](const std::string& path) {
    return std::make_unique<FailingLog>(path, std::vector<std::string>{"]dtp bufferMaxSize", ", bufferUsedSize 6"});
  });
  ASSERT_EQ(start(2), 0);
  // Writing this request fails the log with the request's block in hand.
  echo({1, 2, 3, 4, 5, 6}, nullptr);
  ASSERT_TRUE(log.wait_for("[0]ST: !!! DprTaskPut Exception\r\n", 10000)) << log.text();
  EXPECT_TRUE(log.wait_for("[0]Sending thread ended: error 6168 occurred\r\n", 10000));
  DprRequestParams req;
  req.layer = pbcard::kEchoLayer;
  req.code = 1;
  req.wait_ms = 300;
  EXPECT_EQ(DprRequest(req, nullptr, kCard), kErrTimeout);
  EXPECT_EQ(DprCloseCard(kCard), 0);  // does not hang on the ended thread
}

// The vendor library's writes, failing the request area's control block on demand.
struct FailingPut {
  static inline std::atomic<bool> fail{false};
  static inline pbvendor::PfnMemPut put = nullptr;
  static std::uint16_t wrapped(std::uint32_t off, const void* src, std::uint32_t len, int card) {
    if (fail && len == kCbSize) return 5;
    return put(off, src, len, card);
  }
};

TEST_F(Driver, AFailedWriteToTheCardIsTheSendingThreadsEndStatus) {
  testing::ServiceLog log(root.path(), 5);
  const VendorApi saved = Vendor();
  VendorApi api = saved;
  FailingPut::put = saved.put;
  api.put = FailingPut::wrapped;
  SetVendorApi(api);
  ASSERT_EQ(start(2), 0);
  FailingPut::fail = true;
  DprRequestParams req;
  req.layer = pbcard::kEchoLayer;
  req.code = 1;
  req.wait_ms = 300;
  EXPECT_EQ(DprRequest(req, nullptr, kCard), kErrTimeout);
  EXPECT_TRUE(log.wait_for("[0]Sending Thread: error 5 in DprPutDpram\r\n", 10000));
  FailingPut::fail = false;
  EXPECT_EQ(DprCloseCard(kCard), 0);
  SetVendorApi(saved);
  EXPECT_TRUE(log.has("[0]Sending thread ended: error 5 occurred\r\n")) << log.text();
}

TEST_F(Driver, AFailedReadInTheReceivingThreadIsLoggedAndPollingGoesOn) {
  testing::ServiceLog log(root.path(), [](const std::string& path) {
    return std::make_unique<FailingLog>(path, std::vector<std::string>{"does not fit"});
  });
  ASSERT_EQ(start(2), 0);
  pbcard::SimAnswer bad;  // a part longer than its total: reading it logs, and the log fails
  bad.header = {1, 0, 4600, 64};
  bad.data.assign(100, 0xAB);
  bad.total = 50;
  firmware->inject(bad);
  ASSERT_TRUE(log.wait_for("[0]RT: Exception in DprGetDpram\r\n", 10000)) << log.text();
  std::vector<std::uint8_t> out;
  ASSERT_EQ(echo({5, 6}, &out), 0);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 6}));
  EXPECT_FALSE(log.has("Receiving thread ended"));
  EXPECT_FALSE(log.has("DprTaskGet Exception"));
}

TEST_F(Driver, LargeTransfersCrossInPartsByteForByte) {
  ASSERT_EQ(start(20), 0);
  std::vector<std::uint8_t> in(20000);
  std::iota(in.begin(), in.end(), 7);
  std::vector<std::uint8_t> out;
  ASSERT_EQ(echo(in, &out), 0);
  EXPECT_EQ(out, in);
  auto reqs = firmware->requests();
  ASSERT_EQ(reqs.back().data.size(), 20000u);
  // Small and odd sizes too; an odd request is padded to even.
  for (std::size_t n : {0u, 1u, 3472u, 3473u}) {
    std::vector<std::uint8_t> small(n, 0x5A);
    ASSERT_EQ(echo(small, &out), 0) << n;
    EXPECT_EQ(out.size(), (n + 1) / 2 * 2) << n;
    EXPECT_TRUE(std::equal(small.begin(), small.end(), out.begin())) << n;
  }
}

TEST_F(Driver, CardStatusIsTheResultAndConcurrentRequestsAllComeBack) {
  // As many handles as requests at once: a request never waits for a handle, so a
  // loaded machine cannot turn the 2 s handle wait into a failure.
  ASSERT_EQ(start(8), 0);
  firmware->set_status(pbcard::kEchoLayer, 9, 1234);
  EXPECT_EQ(echo({1, 2}, nullptr, 9), 1234);
  std::vector<std::future<bool>> results;
  for (int t = 0; t < 8; ++t)
    results.push_back(std::async(std::launch::async, [t] {
      std::vector<std::uint8_t> in(100 + t * 1000, static_cast<std::uint8_t>(t)), out;
      return echo(in, &out) == 0 && out == in;
    }));
  for (auto& r : results) EXPECT_TRUE(r.get());
}

TEST_F(Driver, StrayLateAndSpontaneousAnswers) {
  ASSERT_EQ(start(1), 0);
  std::atomic<int> spont{0};
  DprSetSpontHandler([&](int card, const DprHeader& h, const std::uint8_t*, std::size_t n) {
    if (card == kCard && h.handle == 128 && n == 2) ++spont;
  });
  for (std::int16_t handle : {0, 2, 127}) firmware->inject({{handle, 0, pbcard::kEchoLayer, 1}, {9, 9}, {}});
  firmware->inject({{128, 0, 4600, 51}, {1, 2}, {}});
  firmware->inject({{129, 0, 4600, 51}, {1, 2}, {}});
  firmware->inject({{1, 0, pbcard::kEchoLayer, 77}, {6, 6}, {}});  // late, another code
  std::vector<std::uint8_t> out;
  ASSERT_EQ(echo({4, 5}, &out), 0);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 5}));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (spont == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(spont, 1);
}

TEST_F(Driver, HandlesRunOutWhileAnswersAreWithheld) {
  ASSERT_EQ(start(1), 0);
  firmware->withhold(pbcard::kEchoLayer, 3);
  auto pending = std::async(std::launch::async, [] {
    DprRequestParams req;
    req.layer = pbcard::kEchoLayer;
    req.code = 3;
    req.wait_ms = 4000;
    return DprRequest(req, nullptr, kCard);
  });
  ASSERT_TRUE(firmware->wait_trace("req 9000/3", 5000));
  std::int16_t h = 0;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(DprGetHdl(&h, kCard), kErrNoHandle);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900));
  EXPECT_EQ(pending.get(), kErrTimeout);
  EXPECT_EQ(DprGetHdl(&h, kCard), 0);  // back in the pool
  DprFreeHdl(h, kCard);
}

TEST_F(Driver, StopAndStartAgain) {
  EXPECT_EQ(DprCloseCard(kCard), kErrNotStarted);
  ASSERT_EQ(start(2), 0);
  EXPECT_EQ(DprCloseCard(kCard), 0);
  EXPECT_FALSE(DprCardRunning(kCard));
  EXPECT_EQ(echo({1, 2}, nullptr), kErrNotStarted);
  ASSERT_EQ(start(2), 0);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(echo({1, 2}, &out), 0);
}

// Another client's log-off may close and restart the card while a request of this
// one still waits for its answer: the waiting request ends with the time-out,
// touches nothing of the closed card and gives its handle to no other pool.
TEST_F(Driver, ARequestWaitingWhileTheCardIsRestartedEndsWithATimeOutAndKeepsOutOfTheNewPool) {
  ASSERT_EQ(start(2), 0);
  firmware->withhold(pbcard::kEchoLayer, 3);
  auto pending = std::async(std::launch::async, [] {
    DprRequestParams req;
    req.layer = pbcard::kEchoLayer;
    req.code = 3;
    req.wait_ms = 4000;  // longer than the close, which resets the card
    return DprRequest(req, nullptr, kCard);
  });
  ASSERT_TRUE(firmware->wait_trace("req 9000/3", 5000));
  EXPECT_EQ(DprCloseCard(kCard), 0);
  ASSERT_EQ(start(2), 0);
  // A request of the new card holds one of its two handles while the old request
  // ends: the old request's handle must not join the new pool.
  auto holding = std::async(std::launch::async, [] {
    DprRequestParams req;
    req.layer = pbcard::kEchoLayer;
    req.code = 3;
    req.wait_ms = 8000;
    return DprRequest(req, nullptr, kCard);
  });
  auto held = [&] {
    int n = 0;
    for (const auto& r : firmware->requests()) n += r.header.layer == pbcard::kEchoLayer && r.header.code == 3;
    return n == 2;
  };
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !held() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(held());
  EXPECT_EQ(pending.get(), kErrTimeout);
  std::int16_t h1 = 0, h2 = 0;
  ASSERT_EQ(DprGetHdl(&h1, kCard), 0);
  EXPECT_EQ(DprGetHdl(&h2, kCard), kErrNoHandle) << "a second copy of handle " << h2 << " in the pool";
  DprFreeHdl(h1, kCard);
  EXPECT_EQ(holding.get(), kErrTimeout);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(echo({1, 2}, &out), 0);
}

TEST_F(Driver, BadTaskCountsAndAbsentCards) {
  for (std::uint8_t n : {0, 21}) {
    EXPECT_EQ(start(n), kErrTaskCount);
    EXPECT_FALSE(DprCardRunning(kCard));
  }
  DprTaskRecord task{2, 0, 0};
  EXPECT_EQ(DprStartCard(task, 3), pbvendor::kErrNotOpen);  // no card 3 in this machine
  EXPECT_FALSE(DprCardRunning(3));
}

TEST_F(Driver, CardThatDiesMidRunEndsRequestsWithATimeOut) {
  ASSERT_EQ(start(2), 0);
  firmware->stop();  // the card's firmware is gone; its memory stays mapped
  DprRequestParams req;
  req.layer = pbcard::kEchoLayer;
  req.code = 1;
  req.wait_ms = 300;
  EXPECT_EQ(DprRequest(req, nullptr, kCard), kErrTimeout);
  EXPECT_EQ(DprCloseCard(kCard), 0);  // does not hang
}

}  // namespace
}  // namespace profibus

// The card service's driver against a simulated card in a process of its own
// (pbcardsim), sharing only the card's memory file: start, a round trip, a
// telegram to a station on the card's bus and its reply, and the card going away.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <numeric>
#include <thread>

#include "card/card_memory.h"
#include "card/vendor_binding.h"
#include "driver/dpr_driver.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "profibus_vendor/card_shm.h"
#include "requests/tel_requests.h"
#include "sim/telegram_bytes.h"

namespace profibus {
namespace {

TEST(CardProcess, DriverWorksAcrossProcessesUntilTheCardGoes) {
  platform::TestRoot root;
  ASSERT_EQ(DprLoadLibrary(PB_VENDOR_LIB), 0);
  constexpr int kCard = 1;
  DprResetHostState(kCard);
  platform::Process sim;
  platform::ProcessOptions options;
  options.stdout_path = root.path() + "/pbcardsim.txt";
  ASSERT_TRUE(sim.start(PBCARDSIM, {"--station", "5", std::to_string(kCard)}, options));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(pbcard::card_shm_path(kCard)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::filesystem::exists(pbcard::card_shm_path(kCard)));

  DprTaskRecord task{4, 0, 0};
  ASSERT_EQ(DprStartCard(task, kCard), 0);
  DprRequestParams req;
  req.layer = 9000;  // the simulated card's echo
  req.code = 1;
  req.raw.resize(9000);
  std::iota(req.raw.begin(), req.raw.end(), 'a');
  std::vector<std::uint8_t> out;
  ASSERT_EQ(DprRequest(req, &out, kCard), 0);
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  EXPECT_EQ(std::string(out.begin(), out.end()), req.raw);

  // A telegram to station 5 and the station's reply from the PC queue.
  TYtelVerbAufb v{};
  v.stnAdr.zielAdr = 5;
  std::uint16_t handle = 0;
  ASSERT_EQ(TelConnectReq(v, &handle, nullptr, kCard), 0);
  const sim::Bytes version = sim::TelegramBuilder(sim::kCodeVersion, 2, 5).Build();  // PC 2 -> station 5
  const std::string telegram(version.begin(), version.end());
  TYtelSendAnf_ send{};
  send.stnAdr.zielAdr = 5;
  send.flussKont.timeout = 50;
  send.bufferUsedSize = static_cast<std::uint16_t>(telegram.size());
  ASSERT_EQ(TelSendBroadReq(handle, send, telegram, kCard), 0);
  TYtelFlussKont flow{};
  flow.timeout = 100;
  TYtelEmpfAntw_ rec{};
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(TelPcGetQueueDataReq(484, flow, &rec, &reply, nullptr, kCard), 0);
  ASSERT_GE(reply.size(), 6u);
  EXPECT_EQ(rec.quellAdr, 5);
  EXPECT_EQ(reply[2], 5);
  EXPECT_EQ(reply[3], 2);

  ASSERT_TRUE(sim.terminate());
  ASSERT_EQ(sim.wait(20000), WAIT_OBJECT_0);
  EXPECT_EQ(sim.exit_code(), 0u);
  EXPECT_FALSE(std::filesystem::exists(pbcard::card_shm_path(kCard)));  // the card is absent now
  req.wait_ms = 300;
  EXPECT_EQ(DprRequest(req, nullptr, kCard), kErrTimeout);
  EXPECT_EQ(DprCloseCard(kCard), 0);
  DprTaskRecord again{4, 0, 0};
  EXPECT_NE(DprStartCard(again, kCard), 0);  // nothing to open any more
  DprCloseCard(kCard);
}

}  // namespace
}  // namespace profibus

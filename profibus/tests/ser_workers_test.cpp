// The serial layer's workers against the simulated card: the initialisation's
// checks in order, the telegram manager holding physical channel 1, a second
// device on an initialised channel, and sends that claim more than they give.
#include <gtest/gtest.h>

#include "bookkeeping/card_channels.h"
#include "card_view.h"
#include "config/service_config.h"
#include "started_card.h"
#include "workers/ser_workers.h"
#include "workers/tel_init.h"

namespace profibus {
namespace {

TYserviceSerParam SerParams(std::uint8_t log_channel) {
  TYserviceSerParam p{};
  p.logChannel = log_channel;
  p.masterSlave = kMaster;
  p.baudrate = 7;
  p.highestStation = 32;
  p.lsapSize = 64;
  return p;
}

class SerWorkers : public testing::StartedCard {
 protected:
  void SetUp() override {
    testing::StartedCard::SetUp();
    ChannelsResetAll();
    ClearSavedSerParams();
    ClearSavedTelParams();
    ChannelsConfigure(1, kTasks);
    log = std::make_unique<testing::ServiceLog>(root.path(), 5);
    // Both channels report a complete station list.
    pbcard::CardWriter w;
    w.byte(1, 1);
    w.u16(8, 0);  // ten bytes: count, flag, two offsets
    firmware->with_bus([&](pbcard::CardBus& bus) {
      bus.set_station_list(0, w.data());
      bus.set_station_list(1, w.data());
    });
  }
  void TearDown() override {
    ChannelsResetAll();
    // The card's threads end first: they may log until then.
    testing::StartedCard::TearDown();
    log.reset();
  }
  std::unique_ptr<testing::ServiceLog> log;
};

TEST_F(SerWorkers, ChecksComeInOrderAndASecondDeviceOnlyComparesAndOpensItsAccessPoint) {
  struct Case {
    std::uint8_t log_channel;
    std::uint8_t master_slave;
    std::uint8_t device;
    PbError want;
    const char* line;
  } cases[] = {
      {2, kMaster, 5, kErrSerLogChannel, nullptr},
      {0, 0, 5, kErrParameter, "[0]Must be Master or Slave"},
      {0, kMaster, 128, kErrParameter, "[0]deviceNr (128) greater than MAX (127)"},
  };
  for (const Case& c : cases) {
    TYserviceSerParam p = SerParams(c.log_channel);
    p.masterSlave = c.master_slave;
    EXPECT_EQ(SerInitWorker(NewClientId(), kCard, c.device, 1, 0, &p), c.want) << int(c.device);
    if (c.line) {
      EXPECT_TRUE(log->has(c.line)) << c.line;
    }
  }
  EXPECT_EQ(count(1000, 1), 0);

  TYserviceSerParam p = SerParams(0);
  ASSERT_EQ(SerInitWorker(NewClientId(), kCard, 127, 1, 0, &p), 0);
  EXPECT_EQ(p.prio, 1) << "prio 0 comes back as 1";
  EXPECT_EQ(count(1000, 1), 1);
  TYserviceSerParam again = SerParams(0);
  ASSERT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &again), 0);
  EXPECT_EQ(count(1000, 1), 1) << "no second channel initialisation";
  EXPECT_EQ(count(1000, 54), 2);
  TYserviceSerParam slower = SerParams(0);
  slower.baudrate = 5;
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 4, 1, 0, &slower), kErrNotStarted);
  EXPECT_TRUE(log->has("    Wrong Parameter: baudrate 5 instead of 7"));
  TYserviceSerParam back;
  EXPECT_TRUE(SerParamsFromReg(kCard, 1, &back));
  EXPECT_EQ(back.baudrate, 7);
}

TEST_F(SerWorkers, PhysicalChannelOneBelongsToAnInitialisedTelegramManager) {
  TYserviceTelParam t{};
  t.region = 255;
  t.highestStn = 32;
  ASSERT_EQ(TelInitSpontData(NewClientId(), kCard, 2, 1, t, 1), 0);
  TYserviceSerParam p = SerParams(1);
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 5, 1, 0, &p), kErrNotStarted);
  EXPECT_TRUE(log->has("[0]Channel 1 already used by Telegramm-Manager"));
}

TEST_F(SerWorkers, SendsThatClaimMoreThanTheyGiveOrAnUnknownFunctionReachNoCard) {
  const ClientId a = NewClientId();
  TYserviceSerParam p = SerParams(0);
  ASSERT_EQ(SerInitWorker(a, kCard, 9, 1, 0, &p), 0);
  TYtelAddr to{};
  to.chanAddr = 0;
  to.dstAddr = 9;
  std::uint8_t status = 0;
  std::int16_t invoke = 0;
  EXPECT_EQ(PfbSendWorker(a, 3, to, 0, 100, 3, "ABC", 100, &status, &invoke), kErrParameter);
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 4, 10, "ABC", 100, &status, &invoke), kErrParameter);
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 100, 4, "ABC", 100, &status, &invoke), kErrParameter);
  EXPECT_EQ(count(1000, 52), 0);
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 100, 3, "ABC", 100, &status, &invoke), 0);
  EXPECT_EQ(count(1000, 52), 1);
  std::uint16_t max = 0, used = 0;
  std::vector<std::uint8_t> data;
  EXPECT_EQ(SerPutCheckWorker(a, to, invoke, 100, &status, &max, &used, &data), 0);
  EXPECT_EQ(count(1000, 53), 1);
  EXPECT_EQ(PfbSendWorker(NewClientId(), 2, to, 0, 100, 3, "ABC", 100, &status, &invoke), kErrParameter)
      << "a client without a serial device";
}

}  // namespace
}  // namespace profibus

// The bookkeeping of card channels: the 8-bit handle map, and the log-off of
// several clients with telegram devices, connections and serial devices against
// the simulated card (disconnects, poll lists, the card reset when it is free).
#include <gtest/gtest.h>

#include "bookkeeping/card_channels.h"
#include "config/registry_key.h"
#include "config/service_config.h"
#include "requests/tel_requests.h"
#include "started_card.h"

namespace profibus {
namespace {

// Drives the card bookkeeping directly, first the 8-bit handle map alone, then whole client
// log-offs against a simulated card. The fixture's helpers write the entries, init counts and
// handle mappings that a connect or an initialisation would leave, so a test can mix clients
// without going through the workers. ComProfibusExit then takes one client apart, and the tests
// read the outcome from the device lists, the counts, the firmware trace and the service log. The
// bookkeeping outlives a single test, so ChannelsResetAll runs before and after each one.
TEST(HandleMap, HandsOutOneToTwoHundredFiftyFiveThenRefuses) {
  platform::TestRoot root;
  testing::ServiceLog log(root.path(), 5);
  ChannelsResetAll();
  const int card = 1;
  std::uint8_t h = 0;
  std::uint16_t mapped = 0;
  // Handle 0 is never valid and handle 1 is not mapped yet; both are refused with the same code.
  EXPECT_EQ(GetHandle(0, card, &mapped), kErrNoHandle);
  EXPECT_EQ(GetHandle(1, card, &mapped), kErrNoHandle);
  for (int i = 1; i <= 255; ++i) {
    // The lowest free handle is handed out, so with nothing freed in between, round i must yield
    // exactly i. The card handle 0x0300 + i gives every slot its own value to look up and free
    // later.
    ASSERT_EQ(GetNextFreeHandle(card, &h), 0);
    ASSERT_EQ(h, i);
    ASSERT_EQ(SetHandle(h, static_cast<std::uint16_t>(0x0300 + i), card), 0);
  }
  EXPECT_EQ(GetNextFreeHandle(card, &h), kErrNoHandle);
  EXPECT_TRUE(log.has("| STA | [1]GetNextFreeHandle: List full\r\n"));
  // Handle 7 is already mapped and 0 cannot be mapped. The lookup that follows shows that the
  // refused call left 0x0307 in place instead of storing 1.
  EXPECT_EQ(SetHandle(7, 1, card), kErrNoHandle);
  EXPECT_EQ(SetHandle(0, 1, card), kErrNoHandle);
  ASSERT_EQ(GetHandle(7, card, &mapped), 0);
  EXPECT_EQ(mapped, 0x0307);
  // FreeHandle takes the card handle, not the 8-bit one: 0x0307 is searched in the map and slot 7
  // becomes free, which then makes 7 the lowest free handle again.
  FreeHandle(0x0307, card);
  EXPECT_TRUE(log.has("[1]FreeHandle successful\r\n"));
  EXPECT_TRUE(IsHandleFree(7, card));
  EXPECT_FALSE(IsHandleFree(0, card));
  ASSERT_EQ(GetNextFreeHandle(card, &h), 0);
  EXPECT_EQ(h, 7);
  // The mapping is gone by now, so a second free only logs a failure; the log shows the card
  // handle in decimal, 0x0307 = 775.
  FreeHandle(0x0307, card);
  EXPECT_TRUE(log.has("[1]FreeHandle 775 failed\r\n"));
  EXPECT_TRUE(IsHandleFree(0, 0) == false && IsHandleFree(1, 0));  // per card
  ChannelsResetAll();
}

class Channels : public testing::StartedCard {
 protected:
  void SetUp() override {
    testing::StartedCard::SetUp();
    ChannelsResetAll();
    ChannelsConfigure(8, kTasks);
    log = std::make_unique<testing::ServiceLog>(root.path(), 5);
  }
  void TearDown() override {
    ChannelsResetAll();
    // The card's threads end first: they may log until then.
    testing::StartedCard::TearDown();
    log.reset();
  }
  // What the telegram-manager initialisation records for a client's device.
  void tel_device(ClientId client, std::uint16_t device_nr, bool spont) {
    // The count starts at 1 for the manager itself, and AddDeviceEntry raises it by one per entry.
    // Only the first device may set it, or the entries already counted would be lost.
    if (InitTel(kCard) == 0) SetInitTel(kCard, 1);
    DeviceEntry e;
    e.client = client;
    e.deviceNr = device_nr;
    e.type = kTypeTelegram;
    e.spont = spont;
    AddDeviceEntry(kCard, 0, e);
    // Ownership of spontaneous telegrams is kept twice, in the entry and per card; a log-off has
    // to clear the card's owner as well.
    if (spont) SetSpontOwner(kCard, client);
  }
  // What a connect records: the card's handle behind a new 8-bit handle.
  std::uint8_t connection(ClientId client, std::uint16_t device_nr, std::uint8_t station) {
    TYtelVerbAufb v{};
    v.stnAdr.zielAdr = station;
    std::uint16_t card_handle = 0;
    // The connect comes first because the card chooses the handle, which is then both mapped to an
    // 8-bit handle and stored in the entry.
    EXPECT_EQ(TelConnectReq(v, &card_handle, nullptr, kCard), 0);
    std::uint8_t h = 0;
    EXPECT_EQ(GetNextFreeHandle(kCard, &h), 0);
    EXPECT_EQ(SetHandle(h, card_handle, kCard), 0);
    DeviceEntry e;
    e.logChannel = e.physChannel = 1;
    e.client = client;
    e.deviceNr = device_nr;
    e.prio = station;
    e.masterSlave = 1;
    e.type = kTypeTelegram;
    e.handle = card_handle;
    e.connected = 1;
    AddDeviceEntry(kCard, 0, e);
    return h;
  }
  // What the serial initialisation records for a device on channel index 0.
  void ser_device(ClientId client, std::uint8_t station, std::uint8_t master_slave, int index = 0) {
    // Serial devices are counted like telegram ones, but per channel index.
    if (InitSer(kCard, index) == 0) SetInitSer(kCard, index, 1);
    DeviceEntry e;
    e.logChannel = index == 0 ? 1 : 0;
    e.physChannel = static_cast<std::uint8_t>(index + 1);
    e.client = client;
    e.deviceNr = station;
    // The priority and the handle are derived from the station so that a poll list in the trace
    // shows whose entry it holds: station 3 gives priority 103 and handle 0x0013.
    e.prio = static_cast<std::uint8_t>(station + 100);
    e.masterSlave = master_slave;
    e.type = kTypeSerial;
    e.handle = static_cast<std::uint16_t>(0x0010 + station);
    e.station = station;
    e.dstSerAcc = 5;
    e.srcSerAcc = 6;
    AddDeviceEntry(kCard, index, e);
  }
  int resets() const {
    // Counts over the whole trace, so tests take a count beforehand and compare the difference.
    int n = 0;
    for (const auto& t : firmware->trace()) n += t == "reset asserted";
    return n;
  }
  std::unique_ptr<testing::ServiceLog> log;
};

TEST_F(Channels, ClientWithoutEntries) {
  EXPECT_EQ(ComProfibusExit(NewClientId()), kErrParameter);
  EXPECT_TRUE(log->has("| STA |     Out: ProfibusExit: No Object to delete\r\n"));
}

TEST_F(Channels, TelegramClientsLogOffAndTheLastFreesTheCard) {
  const ClientId a = NewClientId(), b = NewClientId();
  tel_device(a, 2, true);
  const std::uint8_t h1 = connection(a, 2, 5);
  const std::uint8_t h2 = connection(a, 2, 6);
  tel_device(b, 3, false);
  EXPECT_EQ(h1, 1);
  EXPECT_EQ(h2, 2);
  // 1 for the manager plus two devices and two connections.
  EXPECT_EQ(InitTel(kCard), 5);
  // Telegram devices lead the list; connections follow in order.
  auto list = DeviceList(kCard, 0);
  ASSERT_EQ(list.size(), 4u);
  // b was added last yet stands first: a new telegram device goes to the front of the list, ahead
  // of the connections.
  EXPECT_EQ(list[0].client, b);
  EXPECT_EQ(list[1].client, a);
  EXPECT_EQ(list[2].handle, pbcard::kFirstCardHandle);
  DeviceLocation where;
  ASSERT_TRUE(FindDevice(a, &where));
  EXPECT_EQ(where.card, kCard);
  EXPECT_EQ(where.type, kTypeTelegram);
  EXPECT_EQ(where.spont, 1);

  const int before = resets();
  ASSERT_EQ(ComProfibusExit(a), 0);
  EXPECT_TRUE(traced("tel disconnect 0301"));
  EXPECT_TRUE(traced("tel disconnect 0302"));
  EXPECT_TRUE(IsHandleFree(h1, kCard));
  EXPECT_TRUE(IsHandleFree(h2, kCard));
  // Three of the four entries belonged to a, so the count falls from 5 to 2.
  EXPECT_EQ(InitTel(kCard), 2);
  EXPECT_EQ(SpontOwner(kCard), kNoClient);
  EXPECT_FALSE(FindDevice(a, &where));
  EXPECT_EQ(resets(), before);  // b still uses the card
  EXPECT_TRUE(log->has("[0]In : ProfibusExit: channelNr: 0 deviceNr: 2.\r\n"));
  EXPECT_TRUE(log->has("[0]Out: ProfibusExit: channelNr: 0 deviceNr: 2.\r\n"));

  ASSERT_EQ(ComProfibusExit(b), 0);
  EXPECT_EQ(resets(), before + 2);  // the card's stop and its start each reset it
  EXPECT_EQ(InitTel(kCard), 0);
  EXPECT_TRUE(log->has("[0]Reset OK. ChannelNr 0, DeviceNr 3\r\n"));
  EXPECT_TRUE(DprCardRunning(kCard));
  EXPECT_EQ(ComProfibusExit(b), kErrParameter);
}

TEST_F(Channels, WithoutResetBusWhenFreeTheManagerStaysInitialised) {
  CRegistryKey(HKEY_LOCAL_MACHINE).WriteDword(CardKey(kCard), "ResetBusWhenFree", 0);
  const ClientId a = NewClientId();
  tel_device(a, 2, true);
  connection(a, 2, 5);
  const int before = resets();
  ASSERT_EQ(ComProfibusExit(a), 0);
  // The count falls from 3 to 1 and stops there: the manager's own 1 goes only together with the
  // card reset.
  EXPECT_EQ(InitTel(kCard), 1);
  EXPECT_EQ(resets(), before);
}

TEST_F(Channels, SlavesLeavingRewriteThePollList) {
  const ClientId m = NewClientId(), s1 = NewClientId(), s2 = NewClientId();
  ser_device(m, 1, kMaster);
  ser_device(s1, 3, kSlave);
  ser_device(s2, 4, kSlave);
  EXPECT_EQ(InitSer(kCard, 0), 4);
  EXPECT_EQ(CountSlaves(kCard, 0), 2);
  ASSERT_EQ(ComProfibusExit(s2), 0);
  // With s2 gone the list is written anew with s1 alone: station 3, access points 5 and 6, its
  // handle and its priority.
  EXPECT_TRUE(traced("ser ctrl chan 1 sub 1025 count 1 {1 3 5 6 0013} prio 103"));
  EXPECT_TRUE(log->has("[0]     PollListWrite: PhysChannel: 1 ErrorCode: 0\r\n"));
  ASSERT_EQ(ComProfibusExit(s1), 0);
  // No slave is left, so the same request goes out with count 0 and is logged as a delete instead
  // of a write.
  EXPECT_TRUE(traced("ser ctrl chan 1 sub 1025 count 0 prio"));
  EXPECT_TRUE(log->has("[0]     PollListDelete: PhysChannel: 1 ErrorCode: 0\r\n"));
  const int before = resets();
  ASSERT_EQ(ComProfibusExit(m), 0);  // the last device: the card is free
  EXPECT_EQ(resets(), before + 2);
  EXPECT_EQ(InitSer(kCard, 0), 0);
}

TEST_F(Channels, OneLogOffCoversEveryListOfTheClient) {
  CRegistryKey(HKEY_LOCAL_MACHINE).WriteDword(CardKey(kCard), "ResetBusWhenFree", 0);
  const ClientId c = NewClientId(), other = NewClientId();
  tel_device(c, 2, true);
  // The client now has entries in two lists, telegram in list 0 and serial in list 1; a log-off
  // that stopped at the first match would leave the second behind.
  ser_device(c, 8, kMaster, 1);
  ser_device(other, 9, kMaster, 1);
  ASSERT_EQ(ComProfibusExit(c), 0);
  DeviceLocation where;
  EXPECT_FALSE(FindDevice(c, &where));
  EXPECT_EQ(DeviceList(kCard, 0).size(), 0u);
  ASSERT_EQ(DeviceList(kCard, 1).size(), 1u);
  EXPECT_EQ(DeviceList(kCard, 1)[0].client, other);
  EXPECT_EQ(SpontOwner(kCard), kNoClient);
  // A later client never inherits anything of it.
  EXPECT_EQ(ComProfibusExit(NewClientId()), kErrParameter);
}

}  // namespace
}  // namespace profibus

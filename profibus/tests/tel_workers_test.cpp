// The telegram manager's workers against the simulated card: the first
// initialisation and what later clients get, the connection handles of a client
// and the refusal of another client's handles, sends that claim more bytes than
// they give, and the spontaneous-data right.
#include <gtest/gtest.h>

#include "bookkeeping/card_channels.h"
#include "config/service_config.h"
#include "object/com_dpr_object.h"
#include "started_card.h"
#include "workers/tel_init.h"
#include "workers/tel_traffic.h"

namespace profibus {
namespace {

TYserviceTelParam LinkParams() {
  TYserviceTelParam p{};
  p.region = 255;
  p.highestStn = 32;
  p.maxAnzVerb = 62;
  p.anzLsaps = 51;
  p.anzEigenverb = 11;
  p.freeVerbTime = -1;
  p.timeout = 1000;
  p.stnAdrZielAdr = 2;
  p.aktStDatAktID = 202;
  return p;
}

// The task number 202 matches aktStDatAktID in LinkParams and the task that the connect test
// installs.
TYtelVerbAufb Connection(std::uint8_t station) {
  TYtelVerbAufb v{};
  v.stnAdr.zielAdr = station;
  v.aktStDat.aktID = 202;
  v.aktStDat.prio = 81;
  return v;
}

class TelWorkers : public testing::StartedCard {
 protected:
  void SetUp() override {
    testing::StartedCard::SetUp();
    // Channel bookkeeping and the saved link parameters outlive a single test. Without these
    // resets a client of an earlier test would still hold its device, and the first initialisation
    // would be compared with old parameters.
    ChannelsResetAll();
    ClearSavedTelParams();
    // One configured card makes kCard the only valid number, which the refusal of card 8 ("Max:
    // 1") relies on.
    ChannelsConfigure(1, kTasks);
    log = std::make_unique<testing::ServiceLog>(root.path(), 5);
  }
  void TearDown() override {
    ChannelsResetAll();
    // The card's threads end first: they may log until then.
    testing::StartedCard::TearDown();
    log.reset();
  }
  std::unique_ptr<testing::ServiceLog> log;
};

TEST_F(TelWorkers, FirstInitialisationSetsUpTheCardLaterOnesOnlyCompare) {
  const ClientId a = NewClientId();
  ASSERT_EQ(TelInitSpontData(a, kCard, 2, 1, LinkParams(), 1), 0);
  // The first client triggers the whole set-up, each of the four requests once: 1300/1, 4600/1,
  // 4600/58 and 1300/51.
  EXPECT_EQ(count(1300, 1), 1);
  EXPECT_EQ(count(4600, 1), 1);
  EXPECT_EQ(count(4600, 58), 1);
  EXPECT_EQ(count(1300, 51), 1);
  EXPECT_EQ(SpontOwner(kCard), a);
  TYserviceTelParam saved{};
  std::uint8_t device = 0;
  ASSERT_TRUE(TelParamFromReg(kCard, &saved, &device));
  EXPECT_EQ(device, 2);
  EXPECT_EQ(saved.freeVerbTime, -1);

  // The rows run in order against the state left by the first client: region 255 saved, device 2
  // taken and the spontaneous right owned. Each row breaks one rule, and devices 32 and 33 mark
  // the upper limit on both sides.
  struct Case {
    std::uint8_t device;
    std::uint8_t region;
    std::int16_t spont;
    PbError want;
    const char* line;
  } cases[] = {
      {3, 255, 0, 0, nullptr},
      {4, 1, 0, kErrTelInitOther, "    Wrong Parameter: region 1 instead of 255"},
      {5, 255, 1, kErrNotStarted, "[0]not allowed to receive Spontaneous Data (device 5)"},
      {2, 255, 0, kErrNotStarted, "[0]Device 2 already applied"},
      {33, 255, 0, kErrParameter, "[0]Invalid device number (33; Max 32)"},
      {32, 255, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    TYserviceTelParam p = LinkParams();
    p.region = c.region;
    // The cast makes the device print as a number; a std::uint8_t would print as a character.
    EXPECT_EQ(TelInitSpontData(NewClientId(), kCard, c.device, 1, p, c.spont), c.want) << int(c.device);
    if (c.line) {
      EXPECT_TRUE(log->has(c.line)) << c.line;
    }
  }
  EXPECT_EQ(count(1300, 1), 1) << "later initialisations send no card request";
  EXPECT_EQ(TelInitSpontData(NewClientId(), 8, 2, 1, LinkParams(), 1), kErrParameter);
  EXPECT_TRUE(log->has("    Invalid Cardnumber (8, Max: 1)"));
}

TEST_F(TelWorkers, RefusalsOfTheCardAndItsChannelAndFailedSetUpStepsAreLoggedAsSuch) {
  // A configured card that did not start; physical channel 1 held by the serial layer.
  ChannelsConfigure(2, kTasks);
  EXPECT_EQ(TelInitSpontData(NewClientId(), 1, 2, 1, LinkParams(), 1), kErrParameter);
  EXPECT_TRUE(log->has("[1]Out: ProfibusInitTel Error: DeviceNr: 2."));
  EXPECT_TRUE(log->has("[1]Card not initialized"));
  // The serial layer's claim must be given back after the check, or the later initialisations
  // would be refused for the same reason.
  SetInitSer(kCard, 0, 1);
  EXPECT_EQ(TelInitSpontData(NewClientId(), kCard, 2, 1, LinkParams(), 1), kErrNotStarted);
  EXPECT_TRUE(log->has("[0]Channel already used"));
  SetInitSer(kCard, 0, 0);

  // A set-up step the card refuses ends the initialisation with the card's status.
  struct {
    std::uint16_t layer, code;
    const char* line;
  } const steps[] = {{1300, 1, "[0]SbusInit Failed (Error 77)"},
                     {4600, 1, "[0]TelInit Failed (Error 77)"},
                     {4600, 58, "[0]TelInit Failed (Error 77)"}};
  for (const auto& step : steps) {
    firmware->set_status(step.layer, step.code, 77);
    EXPECT_EQ(TelInitSpontData(NewClientId(), kCard, 2, 1, LinkParams(), 1), 77) << step.line;
    EXPECT_TRUE(log->has(step.line)) << step.line;
    // A failed set-up must not mark the card as initialised. Otherwise the next pass would only
    // compare parameters and never reach the step it wants to see fail.
    EXPECT_EQ(InitTel(kCard), 0) << step.line;
    // The status goes back to 0 so that the next pass gets beyond this step; 4600/1, for instance,
    // is only reached when 1300/1 succeeds.
    firmware->set_status(step.layer, step.code, 0);
  }
  // A bus state reached is no failure.
  firmware->set_status(1300, 51, 5);
  EXPECT_EQ(TelInitSpontData(NewClientId(), kCard, 2, 1, LinkParams(), 1), 0);
  EXPECT_TRUE(log->has("[0]SbusGetZustWait = 5"));
}

TEST_F(TelWorkers, ConnectSendAndDisconnectThroughTheEightBitHandle) {
  const ClientId a = NewClientId();
  ASSERT_EQ(TelInitSpontData(a, kCard, 2, 1, LinkParams(), 1), 0);
  ASSERT_EQ(TelTInstall(a, 202, 4), 0);
  std::uint8_t handle = 0;
  std::uint8_t state = 0;
  ASSERT_EQ(ComTelConnectWorker(a, Connection(5), &handle, &state), 0);
  // The client sees the small handle 1, while the card knows the connection as kFirstCardHandle.
  // ClientCardHandle translates between the two, and TelSend and TelDisconnect take the card's
  // handle.
  EXPECT_EQ(handle, 1);
  std::uint16_t card_handle = 0;
  ASSERT_EQ(ClientCardHandle(a, kCard, handle, &card_handle), 0);
  EXPECT_EQ(card_handle, pbcard::kFirstCardHandle);

  TYtelSendAnf_ s{};
  s.stnAdr.zielAdr = 5;
  s.bufferMaxSize = 32000;
  s.bufferUsedSize = 3;
  StationErrors errors;
  // Each of the three refused sends differs from the accepted one in a single value: the second
  // argument 5 instead of 4, a maximum size of 2 below the 3 used, and 10 bytes claimed where the
  // text has 3.
  EXPECT_EQ(TelSend(a, 5, card_handle, s, "ABC", &errors), kErrParameter);
  s.bufferMaxSize = 2;
  EXPECT_EQ(TelSend(a, 4, card_handle, s, "ABC", &errors), kErrParameter);
  s.bufferMaxSize = 32000;
  s.bufferUsedSize = 10;
  EXPECT_EQ(TelSend(a, 4, card_handle, s, "ABC", &errors), kErrParameter);
  EXPECT_EQ(count(4600, 2), 0) << "a refused send reaches no card";
  s.bufferUsedSize = 3;
  // The result is left unchecked because no station 5 was put on the bus; what counts is that the
  // request arrives.
  TelSend(a, 4, card_handle, s, "ABC", &errors);
  EXPECT_EQ(last(4600, 2).header.layer, 4600);

  // Another client's calls on that connection are refused.
  const ClientId b = NewClientId();
  // Client b is properly initialised with device 3, so the refusals below come from ownership and
  // not from a missing device. It applied with 0 for the spontaneous right, which is why its queue
  // fetch is refused.
  ASSERT_EQ(TelInitSpontData(b, kCard, 3, 1, LinkParams(), 0), 0);
  std::uint16_t other = 0;
  EXPECT_EQ(ClientCardHandle(b, kCard, handle, &other), kErrNoHandle);
  EXPECT_EQ(TelSend(b, 4, card_handle, s, "ABC", &errors), kErrNoHandle);
  EXPECT_EQ(TelDisconnect(b, card_handle), kErrNoHandle);
  TYtelFlussKont flow{};
  TYtelEmpfAntw_ answer{};
  std::vector<std::uint8_t> data;
  std::uint16_t connection = 0;
  EXPECT_EQ(TelPcGetQueueData(b, 484, &flow, &answer, &data, &connection), kErrParameter);
  EXPECT_TRUE(log->has("[0]TelPcGetQueueData not allowed"));

  ASSERT_EQ(TelDisconnect(a, card_handle), 0);
  // TelDisconnect closes the connection on the card, and FreeHandle releases the 8-bit number. The
  // test needs both before 1 can be handed out again.
  FreeHandle(card_handle, kCard);
  EXPECT_EQ(count(4600, 52), 1);
  std::uint8_t again = 0;
  ASSERT_EQ(ComTelConnectWorker(a, Connection(5), &again, &state), 0);
  EXPECT_EQ(again, 1) << "a freed 8-bit handle is handed out again";
}

// A telegram far larger than the request area's data part goes in parts and
// reaches the card byte for byte, zeros included.
TEST_F(TelWorkers, TheLargestTelegramArrivesWholeInParts) {
  const ClientId a = NewClientId();
  ASSERT_EQ(TelInitSpontData(a, kCard, 2, 1, LinkParams(), 1), 0);
  std::uint8_t handle = 0, state = 0;
  ASSERT_EQ(ComTelConnectWorker(a, Connection(5), &handle, &state), 0);
  std::uint16_t card_handle = 0;
  ASSERT_EQ(ClientCardHandle(a, kCard, handle, &card_handle), 0);
  std::string big(20000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a part placed at a wrong power-of-two offset
  // would not match. It also yields a zero at index 0 and at every 251st byte, which would cut the
  // telegram short if it were handled as a C string.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) % 251);
  TYtelSendAnf_ s{};
  s.stnAdr.zielAdr = 5;
  s.bufferMaxSize = 32000;
  s.bufferUsedSize = static_cast<std::uint16_t>(big.size());
  StationErrors errors;
  TelSend(a, 4, card_handle, s, big, &errors);
  const pbcard::SimRequest r = last(4600, 2);
  // 20000 is even, so no fill byte is added and the request is exactly 24 + 20000 bytes long.
  ASSERT_EQ(r.data.size(), 24 + big.size());
  for (std::size_t i = 0; i < big.size(); ++i)
    ASSERT_EQ(r.byte(24 + i), static_cast<std::uint8_t>(big[i])) << "byte " << i;
  EXPECT_FALSE(traced("bad request part"));
}

TEST_F(TelWorkers, TheObjectsEndLogsItsClientOff) {
  ClientId id = 0;
  {
    // The inner scope drops the last reference while the connection is still open, so the object's
    // end has to do the clean-up checked below.
    platform::ComPtr<CComDpr> object(new CComDpr);
    id = object->client();
    TYserviceTelParam p = LinkParams();
    // The preset 1 shows that success is written as 0 and not just left alone.
    USHORT error = 1;
    object->ComProfibusInitTel(kCard, 2, 1, &p, &error);
    ASSERT_EQ(error, 0);
    BYTE handle = 0, state = 0;
    object->ComTelConnect(Connection(5), &handle, &state, &error);
    ASSERT_EQ(error, 0);
    // Only one handle was given out, so 7 belongs to nobody, and the failed call leaves the real
    // connection open.
    BYTE big = 7;
    object->ComTelDisconnect(big, &error);
    EXPECT_EQ(error, kErrNoHandle);
  }
  DeviceLocation where;
  EXPECT_FALSE(FindDevice(id, &where));
  EXPECT_EQ(count(4600, 52), 1) << "the open connection was closed on the card";

  // Without a device every method reports 6158.
  platform::ComPtr<CComDpr> none(new CComDpr);
  USHORT error = 0;
  none->ComTelTInstall(202, 4, &error);
  EXPECT_EQ(error, kErrParameter);
  BSTR out = nullptr;
  TYtelFlussKont flow{};
  TYtelEmpfAntw_ answer{};
  none->ComTelPcGetQueueData(484, &flow, &answer, &out, &error);
  EXPECT_EQ(error, kErrParameter);
  // The string belongs to the caller, who frees it after an error as well.
  platform::SysFreeString(out);
}

}  // namespace
}  // namespace profibus

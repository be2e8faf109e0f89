// The serial layer's workers against the simulated card: the initialisation's
// checks in order, the telegram manager holding physical channel 1, a second
// device on an initialised channel, sends that claim more than they give, and the
// fetch of a received frame (the worker and the class).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "bookkeeping/card_channels.h"
#include "card_view.h"
#include "config/service_config.h"
#include "object/com_dpr_object.h"
#include "platform/bstr.h"
#include "platform/registry.h"
#include "started_card.h"
#include "workers/ser_workers.h"
#include "workers/tel_init.h"

namespace profibus {
namespace {

// A valid master parameter set that tests then spoil one field at a time. The fields not set here
// are zero, among them prio, which the worker replaces.
TYserviceSerParam SerParams(std::uint8_t log_channel) {
  TYserviceSerParam p{};
  p.logChannel = log_channel;
  p.masterSlave = kMaster;
  p.baudrate = 7;
  p.highestStation = 32;
  p.lsapSize = 64;
  return p;
}

// Prepares a card on which SerInitWorker can succeed at once. Channel bookkeeping and saved
// parameters live outside the fixture, so they are cleared here to keep one test's channels from
// looking initialised to the next.
class SerWorkers : public testing::StartedCard {
 protected:
  void SetUp() override {
    testing::StartedCard::SetUp();
    ChannelsResetAll();
    ClearSavedSerParams();
    ClearSavedTelParams();
    ChannelsConfigure(1, kTasks);
    // Created after the base set-up, because the log is placed under the root directory that the
    // base provides.
    log = std::make_unique<testing::ServiceLog>(root.path(), 5);
    // Both channels report a complete station list.
    pbcard::CardWriter w;
    // The flag in byte 1 is what the worker waits for; with 0 there it would wait until its
    // time-out.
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
  // Each case breaks a single rule. A null line means that no log text is checked for that
  // refusal.
  for (const Case& c : cases) {
    TYserviceSerParam p = SerParams(c.log_channel);
    p.masterSlave = c.master_slave;
    EXPECT_EQ(SerInitWorker(NewClientId(), kCard, c.device, 1, 0, &p), c.want) << int(c.device);
    if (c.line) {
      EXPECT_TRUE(log->has(c.line)) << c.line;
    }
  }
  // All three refusals came before any channel initialisation was sent to the card.
  EXPECT_EQ(count(1000, 1), 0);

  TYserviceSerParam p = SerParams(0);
  // 127 is the highest device number accepted; 128 was refused above.
  ASSERT_EQ(SerInitWorker(NewClientId(), kCard, 127, 1, 0, &p), 0);
  EXPECT_EQ(p.prio, 1) << "prio 0 comes back as 1";
  EXPECT_EQ(count(1000, 1), 1);
  TYserviceSerParam again = SerParams(0);
  ASSERT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &again), 0);
  EXPECT_EQ(count(1000, 1), 1) << "no second channel initialisation";
  // One access point request per device, although the channel itself was initialised once.
  EXPECT_EQ(count(1000, 54), 2);
  // Devices on one channel share its parameters, so a differing baud rate is refused instead of
  // reconfiguring the channel under the first device.
  TYserviceSerParam slower = SerParams(0);
  slower.baudrate = 5;
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 4, 1, 0, &slower), kErrNotStarted);
  EXPECT_TRUE(log->has("    Wrong Parameter: baudrate 5 instead of 7"));
  TYserviceSerParam back;
  // The refused request must not overwrite what was saved. Log channel 0 is looked up as channel 1
  // here, as it is with InitSer below.
  EXPECT_TRUE(SerParamsFromReg(kCard, 1, &back));
  EXPECT_EQ(back.baudrate, 7);
}

TEST_F(SerWorkers, FailedSetUpStepsAreReportedAndLeaveTheChannelToBeSetUpAgain) {
  TYserviceSerParam p = SerParams(0);
  // The log prefix carries the card number as it was passed in, even when that number is refused.
  EXPECT_EQ(SerInitWorker(NewClientId(), 5, 3, 1, 0, &p), kErrParameter);
  EXPECT_TRUE(log->has("[5]Out: ProfibusInitSer ErrorDeviceNr: 6158."));
  EXPECT_TRUE(log->has("    Wrong Card-Nr (5)"));

  // The card refuses the channel, or the station list's state.
  firmware->set_status(1000, 1, 77);
  // A refused initialisation hands the card's own status to the caller, and the channel stays
  // unmarked so that the next attempt sends it again.
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), 77);
  EXPECT_TRUE(log->has("[0]SerInit Error 77"));
  EXPECT_EQ(InitSer(kCard, 1), 0);
  firmware->set_status(1000, 1, 0);
  firmware->set_status(1000, 5, 77);
  // Unlike the initialisation, a failing station list query does not pass on the card's 77; the
  // caller gets kErrNotStarted.
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), kErrNotStarted);
  EXPECT_TRUE(log->has("[0]Out: ProfibusInitSer ErrorDeviceNr: 1."));
  EXPECT_TRUE(log->has("[0]SerStatus Error 1"));
  EXPECT_EQ(InitSer(kCard, 1), 0);
  firmware->set_status(1000, 5, 0);

  // A station list that never completes within Timeout Stationlist.
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kConfigKey, "Timeout Stationlist", 1);
  pbcard::CardWriter incomplete;
  incomplete.byte(1, 0);
  incomplete.u16(8, 0);
  firmware->with_bus([&](pbcard::CardBus& bus) { bus.set_station_list(0, incomplete.data()); });
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), kErrStationList);
  EXPECT_TRUE(log->has("[0]Out: ProfibusInitSer ErrorDeviceNr: 6170."));
  EXPECT_TRUE(log->has("[0]Couldn't complete station list in 1 seconds (Channel 1)"));
  EXPECT_EQ(InitSer(kCard, 1), 0);
  // Three attempts on the valid card each sent an initialisation, since none of them left the
  // channel marked. The wrong card number sent none.
  EXPECT_EQ(count(1000, 1), 3);

  // The device's access point cannot be opened: the channel stays set up.
  pbcard::CardWriter complete;
  complete.byte(1, 1);
  complete.u16(8, 0);
  firmware->with_bus([&](pbcard::CardBus& bus) { bus.set_station_list(0, complete.data()); });
  firmware->set_status(1000, 54, 77);
  // The channel is already marked when the access point is requested, so this failure returns 77
  // but does not undo the set-up.
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), 77);
  EXPECT_TRUE(log->has("[0]SerStatus error 77"));
  EXPECT_EQ(InitSer(kCard, 1), 1);
  EXPECT_EQ(count(1000, 1), 4);

  // A second device of the same number finds the access point open and is refused.
  firmware->set_status(1000, 54, 0);
  // The same parameters match the initialised channel, so only the access point is still to be
  // opened for device 3.
  ASSERT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), 0);
  // The card answers with status 1054 and no data. The worker takes this as an access point that
  // already exists and returns kErrNotStarted, not the card's number.
  firmware->override_answer(1000, 54, 1054, {});
  EXPECT_EQ(SerInitWorker(NewClientId(), kCard, 3, 1, 0, &p), kErrNotStarted);
  EXPECT_TRUE(log->has("[0]LSAP already exists. Error 0, Handle "));
  EXPECT_TRUE(log->has("[0]Device 3 already applied"));
}

TEST_F(SerWorkers, PhysicalChannelOneBelongsToAnInitialisedTelegramManager) {
  TYserviceTelParam t{};
  t.region = 255;
  t.highestStn = 32;
  // The telegram manager has to come up first: its claim on the channel is what the serial worker
  // must find.
  ASSERT_EQ(TelInitSpontData(NewClientId(), kCard, 2, 1, t, 1), 0);
  // Log channel 1 is chosen because it is the one in conflict; the set-ups that succeed in these
  // tests use log channel 0.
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
  // Function 3 is unknown; the sizes and data are the ones that succeed below, so the function
  // alone causes the refusal.
  EXPECT_EQ(PfbSendWorker(a, 3, to, 0, 100, 3, "ABC", 100, &status, &invoke), kErrParameter);
  // A used size of 10 exceeds the maximum of 4.
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 4, 10, "ABC", 100, &status, &invoke), kErrParameter);
  // A used size of 4 is within the maximum but one more than the three bytes given; sending it
  // would read past the data.
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 100, 4, "ABC", 100, &status, &invoke), kErrParameter);
  EXPECT_EQ(count(1000, 52), 0);
  // Function 2 returns without the outcome, which is fetched later by passing the invoke number to
  // SerPutCheckWorker.
  EXPECT_EQ(PfbSendWorker(a, 2, to, 0, 100, 3, "ABC", 100, &status, &invoke), 0);
  EXPECT_EQ(count(1000, 52), 1);
  std::uint16_t max = 0, used = 0;
  std::vector<std::uint8_t> data;
  EXPECT_EQ(SerPutCheckWorker(a, to, invoke, 100, &status, &max, &used, &data), 0);
  EXPECT_EQ(count(1000, 53), 1);
  // The arguments are those of the accepted send; only the client differs, so the device is looked
  // up by client.
  EXPECT_EQ(PfbSendWorker(NewClientId(), 2, to, 0, 100, 3, "ABC", 100, &status, &invoke), kErrParameter)
      << "a client without a serial device";
}

// A serial-layer get answer as the card writes it: the address, the value, the
// frame's sizes, its bytes and the status byte after them.
std::vector<std::uint8_t> GetAnswer(std::uint16_t max, std::uint16_t used, const std::vector<std::uint8_t>& frame,
                                    std::uint8_t status) {
  // The sizes are independent of the frame, so a test can claim 200 bytes while supplying four.
  pbcard::CardWriter w;
  w.byte(1, 9);
  w.u16(8, max);
  w.u16(10, used);
  w.u32(12, 0);
  w.bytes(16, frame);
  // The status follows the frame padded to an even length: frames of three and of four bytes both
  // put it at 20.
  w.byte(16 + (frame.size() + 1) / 2 * 2, status);
  return w.data();
}

// Adds an initialised device 9 for one client, which both sending and fetching need.
class SerGet : public SerWorkers {
 protected:
  void SetUp() override {
    SerWorkers::SetUp();
    TYserviceSerParam p = SerParams(0);
    ASSERT_EQ(SerInitWorker(client, kCard, 9, 1, 0, &p), 0);
    to.chanAddr = 0;
    to.dstAddr = 9;
  }
  // Loops `frame` back through the card: the next get receives it.
  void Loop(const std::string& frame) {
    std::uint8_t status = 0;
    std::int16_t invoke = 0;
    // The frame length serves as maximum and used size alike, so a looped frame comes back with
    // both equal.
    const auto n = static_cast<std::uint16_t>(frame.size());
    ASSERT_EQ(PfbSendWorker(client, 1, to, 0, n, n, frame, 100, &status, &invoke), 0);
  }
  // Each test gets its own fixture object and so its own client number.
  const ClientId client = NewClientId();
  TYtelAddr to{};
};

TEST_F(SerGet, AReceivedFrameComesBackWholeWithItsSizesOnTheDevicesAccessPoint) {
  // The length is given because construction from the literal alone would stop at the zero.
  const std::string frame("A\0B", 3);  // odd, a zero inside
  Loop(frame);
  TYtelAddr a = to;
  std::uint16_t max = 0, used = 0;
  // Starts at 1 so that the 0 expected below has to come from the worker.
  std::uint8_t status = 1;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(PfbGetWorker(client, &a, &max, &used, &data, 70, &status), 0);
  EXPECT_EQ(std::string(data.begin(), data.end()), frame);
  EXPECT_EQ(used, 3);
  EXPECT_EQ(max, 3);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(a.dstAddr, 9);
  // The fetch's start, seconds and milliseconds, is logged once it is done.
  {
    const std::string text = log->text();
    const auto done = text.find(" SerGetCheckDone\r\n");
    ASSERT_NE(done, std::string::npos);
    // Searches backwards from the message for the nearest card prefix, so earlier log lines are
    // not picked up. The stamp begins after the prefix's four characters.
    const auto start = text.rfind("[0] ", done);
    ASSERT_NE(start, std::string::npos);
    const std::string stamp = text.substr(start + 4, done - start - 4);  // "<s>:<mmm>"
    const auto colon = stamp.find(':');
    ASSERT_NE(colon, std::string::npos) << stamp;
    // Milliseconds are padded to three digits, so 7 ms is written as 007.
    EXPECT_EQ(stamp.size() - colon - 1, 3u) << stamp;
    EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char c) { return c == ':' || std::isdigit(c); }))
        << stamp;
  }
  const pbcard::SimRequest r = last(1000, 55);
  EXPECT_EQ(r.byte(0), 0) << "channel";
  EXPECT_EQ(r.u16(10), 70) << "timeout";
  // The access point travels in the request at offset 8, with the time-out behind it; it is kept
  // for comparison with the next fetch.
  const std::uint16_t access_point = r.u16(8);
  EXPECT_NE(access_point, 0);
  // The same device asks on the same access point each time.
  Loop("x");
  ASSERT_EQ(PfbGetWorker(client, &a, &max, &used, &data, 70, &status), 0);
  EXPECT_EQ(last(1000, 55).u16(8), access_point);
}

TEST_F(SerGet, FailuresLeaveTheCallersSizesAndReachNoCardWithoutADevice) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> answer;  // empty: the card's own (nothing waiting)
    PbError want;
    std::uint8_t want_status;
  } cases[] = {
      {"nothing waiting", {}, kErrTelQueueEmpty, 0},
      {"a frame with a bad status", GetAnswer(4, 4, {1, 2, 3, 4}, 7), kOk, 7},
      {"a used size past the answer", GetAnswer(200, 200, {1, 2, 3, 4}, 0), kErrTelDataLength, 0},
  };
  // A bad frame status is not a failed call: the worker returns kOk and passes on status 7, but
  // withholds data and sizes as it does for the real errors.
  for (const Case& c : cases) {
    if (!c.answer.empty()) firmware->override_answer(1000, 55, 0, c.answer);
    TYtelAddr a = to;
    // Marker values that neither the answers nor a reset to zero could produce, so any write to
    // the caller's sizes shows.
    std::uint16_t max = 11, used = 12;
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data;
    EXPECT_EQ(PfbGetWorker(client, &a, &max, &used, &data, 10, &status), c.want) << c.what;
    EXPECT_EQ(status, c.want_status) << c.what;
    EXPECT_EQ(max, 11) << c.what;
    EXPECT_EQ(used, 12) << c.what;
    EXPECT_TRUE(data.empty()) << c.what;
  }
  // The earlier cases did send fetches, so the count is taken anew to show that a client without a
  // device adds none.
  const int gets = count(1000, 55);
  TYtelAddr a = to;
  std::uint16_t max = 0, used = 0;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  EXPECT_EQ(PfbGetWorker(NewClientId(), &a, &max, &used, &data, 10, &status), kErrParameter);
  EXPECT_EQ(count(1000, 55), gets);
}

// Through the class: the received frame is a string of exactly its used size,
// zeros included; a failed get gives an empty string.
TEST_F(SerWorkers, TheClassHandsAReceivedFrameOutAsAStringOfItsUsedSize) {
  platform::ComPtr<CComDpr> object(new CComDpr);
  TYserviceSerParam p = SerParams(0);
  // Preset to a failure value, since the methods report their result only through this argument.
  USHORT error = 1;
  object->ComProfibusInitSer(kCard, 9, 1, 0, &p, &error);
  ASSERT_EQ(error, 0);
  TYtelAddr to{};
  to.dstAddr = 9;
  // Zeros at the start, in the middle and at the end, plus an odd length: treating the frame as
  // zero-terminated text would give an empty string.
  const std::string frame("\0\x01\0\x02\0", 5);
  platform::Bstr sent = platform::Bstr::from_bytes(frame);
  BYTE status = 1;
  SHORT invoke = 0;
  object->ComPfbSend(1, to, 0, 5, 5, sent.get(), 100, &status, &invoke, &error);
  ASSERT_EQ(error, 0);

  USHORT max = 0, used = 0;
  BSTR got = nullptr;
  object->ComPfbGet(&to, &max, &used, &got, 100, &status, &error);
  EXPECT_EQ(error, 0);
  ASSERT_NE(got, nullptr);
  // The length is taken in bytes, because five bytes do not fill a whole number of wide
  // characters.
  EXPECT_EQ(platform::SysStringByteLen(got), used);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), platform::SysStringByteLen(got)), frame);
  // The returned string belongs to the caller, who has to free it.
  platform::SysFreeString(got);

  // Cleared because the string was just freed. The first fetch took the only frame, so this one
  // finds the queue empty; a null string would also count as length 0.
  got = nullptr;
  object->ComPfbGet(&to, &max, &used, &got, 10, &status, &error);
  EXPECT_EQ(error, kErrTelQueueEmpty);
  EXPECT_EQ(platform::SysStringByteLen(got), 0u);
  platform::SysFreeString(got);
}

}  // namespace
}  // namespace profibus

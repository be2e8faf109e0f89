// The serial-layer requests against the simulated card: refused channels and
// sub-functions, the station-list walk, poll lists, the card reset and frames
// looped back by the card.
#include <gtest/gtest.h>

#include <cstring>

#include "card/card_memory.h"
#include "card_view.h"
#include "requests/card_data.h"
#include "requests/ser_requests.h"
#include "started_card.h"

namespace profibus {
namespace {

using testing::StartedCard;
using Bytes = std::vector<std::uint8_t>;

// The fixture adds only an address builder to StartedCard. Its tests call the request functions
// directly, then judge them by return value, by the firmware's trace text and by the recorded
// request bytes.
class SerRequests : public StartedCard {
 protected:
  // Builds an address with the rest zeroed. Destination 9 and reply handle 0x0102 are fixed so
  // that later checks can look for them, such as "to 9" in the put trace.
  static TYtelAddr channel(std::uint8_t chan, std::uint8_t dest = 9) {
    TYtelAddr a{};
    a.chanAddr = chan;
    a.dstAddr = dest;
    a.replyHdl = 0x0102;
    return a;
  }
};

TEST_F(SerRequests, StatusRefusesChannelsAndSubFunctionsWithoutKeepingAHandle) {
  // Both counts are taken before the refused calls, since start-up may already have used handles
  // or sent requests. Equal counts afterwards show that a refusal neither leaks a handle nor
  // reaches the card.
  const int in_use = DprHandlesInUse();
  const int sent = static_cast<int>(firmware->requests().size());
  std::uint16_t lsap = 0;
  EXPECT_EQ(SerStatusReq(channel(2), kSerStatusLsap, &lsap, nullptr, kCard), kErrSerChannel);
  EXPECT_EQ(SerStatusReq(channel(0), 768, &lsap, nullptr, kCard), kErrSerSubFunction);
  EXPECT_EQ(SerChannelCtrlReq(channel(0), 7, nullptr, kCard), kErrSerSubFunction);
  EXPECT_EQ(DprHandlesInUse(), in_use);
  EXPECT_EQ(static_cast<int>(firmware->requests().size()), sent);
  // The LSAP handle of a channel, once.
  ASSERT_EQ(SerStatusReq(channel(1), kSerStatusLsap, &lsap, nullptr, kCard), 0);
  EXPECT_EQ(lsap, 0x0011);
  // The second query for the same channel gets past the layer's own checks, so the status returned
  // is the card's.
  EXPECT_EQ(SerStatusReq(channel(1), kSerStatusLsap, &lsap, nullptr, kCard), pbcard::kStLsapTaken);
}

// Four stations; the third is in state 'Q' and has no record, the second's record
// is 4 + 1 + 2 + 3 + 4 = 14 bytes long.
TEST_F(SerRequests, StationListIsWalkedWithinTheAnswer) {
  // Count at 0, flag at 1, one state byte per station from 10, then the offset table. With four
  // stations the table starts at 10 + 4 = 14 and the records at 14 + 16 = 30.
  pbcard::CardWriter w;
  w.byte(0, 4);
  w.byte(1, 1);
  const char states[] = {'A', 'B', 'Q', 'D'};
  for (int i = 0; i < 4; ++i) w.byte(10 + i, static_cast<std::uint8_t>(states[i]));
  const std::size_t table = 14;
  // Recognisable filler: the walk has to replace these values with real offsets, except for the
  // station in state 'Q'.
  for (int i = 0; i < 4; ++i) w.u32(table + 4 * i, 0xCAFE0000u + i);
  // A record is four length bytes followed by as many bytes as they add up to, so these three take
  // 4, 14 and 6 bytes.
  const std::vector<Bytes> records = {{0, 0, 0, 0}, {1, 2, 3, 4, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, {2, 0, 0, 0, 'x', 'y'}};
  std::size_t at = table + 16;
  std::vector<std::size_t> offsets;
  for (const auto& r : records) {
    offsets.push_back(at);
    w.bytes(at, r);
    // Records start on even offsets, so an odd size would be rounded up. Here the starts are 30,
    // 34 and 48.
    at += (r.size() + 1) / 2 * 2;
  }
  firmware->with_bus([&](pbcard::CardBus& bus) { bus.set_station_list(0, w.data()); });
  SerStationListHead head;
  ASSERT_EQ(SerStatusReq(channel(0), kSerStatusStationList, nullptr, &head, kCard), 0);
  EXPECT_EQ(head.count, 4);
  EXPECT_EQ(head.flag, 1);
  const Bytes list = SerStationList(kCard, 0);
  ASSERT_EQ(list.size(), w.data().size());
  EXPECT_EQ(std::string(list.begin() + head.states, list.begin() + head.states + 4), "ABQD");
  auto entry = [&](int i) {
    std::uint32_t v;
    // Copied out with memcpy because the table begins at byte 14, which is not a multiple of four.
    std::memcpy(&v, list.data() + head.table + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(entry(0), offsets[0]);
  EXPECT_EQ(entry(1), offsets[1]);
  // Station 3 owns the third record, not a fourth one: the walk must not advance past a record for
  // 'Q'.
  EXPECT_EQ(entry(3), offsets[2]);
  std::uint32_t as_sent;
  std::memcpy(&as_sent, w.data().data() + table + 8, 4);
  EXPECT_EQ(entry(2), as_sent);  // 'Q': left as the card sent it
  EXPECT_EQ(Bytes(list.begin() + offsets[1], list.begin() + offsets[1] + 14), records[1]);
  EXPECT_EQ(Bytes(list.begin() + offsets[2], list.begin() + offsets[2] + 6), records[2]);
}

// The list ends 6 bytes after offset 20. A first length of 100 would need 104 bytes there, and
// 0x80 is negative when read as a signed byte; either way the walk must stop before it writes an
// entry.
TEST_F(SerRequests, StationRecordsThatDoNotFitEndTheWalk) {
  struct Case {
    const char* name;
    Bytes record;  // the first record's bytes (host order)
    std::size_t pad;
  } cases[] = {
      {"negative length", {0x80, 0, 0, 0, 1, 2}, 0},
      {"past the list", {100, 0, 0, 0, 1, 2}, 0},
  };
  for (const auto& c : cases) {
    pbcard::CardWriter w;
    w.byte(0, 2);
    w.byte(10, 'A');
    w.byte(11, 'A');
    // The value 1 tells the outcomes apart: an untouched entry reads back as 65536, while a
    // resolved one would hold the offset 20.
    w.u32(12, 1);
    w.u32(16, 1);
    w.bytes(20, c.record);
    firmware->with_bus([&](pbcard::CardBus& bus) { bus.set_station_list(1, w.data()); });
    SerStationListHead head;
    ASSERT_EQ(SerStatusReq(channel(1), kSerStatusStationList, nullptr, &head, kCard), 0) << c.name;
    const Bytes list = SerStationList(kCard, 1);
    std::uint32_t e0;
    std::memcpy(&e0, list.data() + head.table, 4);
    EXPECT_EQ(e0, 1u << 16) << c.name;  // untouched: the card's 1, high half first
  }
}

TEST_F(SerRequests, PollListsAndTheirDeletion) {
  SerPollList poll;
  poll.value = 0;
  // Handle and priority are derived from the station, so station 3 gives 0103 and 30, and a mix-up
  // between entries would show in the trace.
  for (std::uint8_t s : {3, 4}) {
    SerPollEntry e;
    e.logChannel = 1;
    e.station = s;
    e.dstSerAcc = 10;
    e.srcSerAcc = 11;
    e.handle = static_cast<std::uint16_t>(0x0100 + s);
    poll.entries.push_back(e);
    poll.prios.push_back(static_cast<std::uint8_t>(s * 10));
  }
  TYtelAddr a = channel(1, 2);
  ASSERT_EQ(SerChannelCtrlReq(a, kSerCtrlPollList, &poll, kCard), 0);
  EXPECT_TRUE(traced("ser ctrl chan 1 sub 1025 count 2 {1 3 10 11 0103} {1 4 10 11 0104} prio 30 40"));
  // A fixed part of 22 bytes, two entries of 8 bytes each and one priority byte per entry.
  EXPECT_EQ(last(1000, 4).data.size(), 22u + 16u + 2u);
  // A list without entries is how a poll list is deleted: the request is still sent, but only with
  // its fixed 22 bytes.
  SerPollList none;
  ASSERT_EQ(SerChannelCtrlReq(a, kSerCtrlPollList, &none, kCard), 0);
  EXPECT_TRUE(traced("ser ctrl chan 1 sub 1025 count 0 prio"));
  EXPECT_EQ(last(1000, 4).data.size(), 22u);
}

TEST_F(SerRequests, ChannelResetStopsTheCard) {
  ASSERT_TRUE(DprCardStarted(kCard));
  const auto resets = [&] {
    int n = 0;
    for (const auto& t : firmware->trace()) n += t == "reset asserted";
    return n;
  };
  // Start-up may have left the same trace text, so the test compares counts rather than only
  // looking for the text.
  const int before = resets();
  EXPECT_EQ(SerChannelCtrlReq(channel(0), kSerCtrlReset, nullptr, kCard), 0);
  EXPECT_FALSE(DprCardStarted(kCard));
  EXPECT_TRUE(firmware->wait_trace("reset asserted", 2000));
  // The firmware acts on its own thread, so the count is polled every 5 ms. After five seconds the
  // loop gives up and the comparison below reports the failure.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (resets() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(resets(), before + 1);
  std::uint16_t lsap;
  // Once the reset has marked the card as stopped, requests are turned away until it is started
  // again.
  EXPECT_EQ(SerStatusReq(channel(0), kSerStatusLsap, &lsap, nullptr, kCard), kErrNotStarted);
}

TEST_F(SerRequests, FramesGoOutAndComeBack) {
  SerFrame f;
  ASSERT_EQ(SerPutReq(channel(0), 1, 64, "HELLO", 500, &f, kCard), 0);
  EXPECT_EQ(f.data, (Bytes{'H', 'E', 'L', 'L', 'O'}));
  EXPECT_TRUE(traced("ser put 51 chan 0 to 9 used 5"));
  // The time-out travels unconverted after the frame.
  const Bytes put = last(1000, 51).data;
  // The five bytes of HELLO are padded to six, which puts the time-out at 18 + 6 = 24.
  ASSERT_EQ(put.size(), 18u + 6u + 2u);
  EXPECT_EQ(HostU16(put, 24), 500);
  // Both values fit ten times the time-out plus 10000 ms: 500 gives 15000 and 65535 gives 665350,
  // so the result needs more than 16 bits.
  EXPECT_EQ(FlowWaitMs(500), 15000u);
  EXPECT_EQ(FlowWaitMs(0xFFFF), 665350u);

  std::uint16_t invoke = 0;
  ASSERT_EQ(SerPutNowaitReq(channel(0), 1, 64, "ODD", &invoke, kCard), 0);
  TYtelAddr back = channel(0, 0);
  // A handle unlike the default one, to show that the check leaves the caller's reply handle as it
  // was.
  back.replyHdl = 0x0A0B;
  SerFrame checked;
  ASSERT_EQ(SerPutCheckReq(back, invoke, 10, &checked, kCard), 0);
  EXPECT_EQ(checked.data, (Bytes{'O', 'D', 'D'}));
  EXPECT_EQ(back.replyHdl, 0x0A0B);
  // A result can be collected once; the same invoke number is unknown to the card afterwards.
  EXPECT_EQ(SerPutCheckReq(back, invoke, 10, &checked, kCard), pbcard::kStUnknownConnection);

  std::uint16_t value = 0;
  ASSERT_EQ(SerGetNowaitReq(channel(1), 77, &value, kCard), 0);
  EXPECT_EQ(value, 77);
  TYtelAddr from = channel(0);
  SerFrame got;
  // Waiting for a put or checking it does not consume the looped frame. Both are still queued, and
  // the oldest comes out first.
  ASSERT_EQ(SerGetCheckReq(from, 0, 10, &got, kCard), 0);  // the first frame put
  EXPECT_EQ(got.data, (Bytes{'H', 'E', 'L', 'L', 'O'}));
  EXPECT_EQ(from.dstAddr, 9);
}

TEST_F(SerRequests, InitCarriesItsParameterBlockAndDropsTheStationLists) {
  firmware->with_bus([](pbcard::CardBus& bus) { bus.set_station_list(0, Bytes(10, 0)); });
  SerStationListHead head;
  ASSERT_EQ(SerStatusReq(channel(0), kSerStatusStationList, nullptr, &head, kCard), 0);
  // The list must be held before the initialisation, otherwise its absence at the end would show
  // nothing.
  EXPECT_FALSE(SerStationList(kCard, 0).empty());
  std::uint8_t init_head[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  std::uint8_t params[40] = {40, 0};
  ASSERT_EQ(SerInitReq(init_head, params, 0x1234, kCard), 0);
  EXPECT_TRUE(traced("ser init chan 1 len 40 value 4660"));
  // Eight head bytes, the 40-byte parameter block and the two-byte value; 0x1234 is the 4660 in
  // the trace.
  EXPECT_EQ(last(1000, 1).data.size(), 50u);
  EXPECT_TRUE(SerStationList(kCard, 0).empty());
}

}  // namespace
}  // namespace profibus

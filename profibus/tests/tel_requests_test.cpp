// The telegram-manager and system-bus requests against the simulated card: the
// bytes the card receives, its answers read back, and answers whose lengths do
// not add up.
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "card_view.h"
#include "requests/tel_requests.h"
#include "sim/telegram_bytes.h"
#include "started_card.h"

namespace profibus {
namespace {

using testing::StartedCard;
using Bytes = std::vector<std::uint8_t>;

class TelRequests : public StartedCard {};

// The used size is an argument apart from the text that is sent, so a test can claim more bytes
// than it hands over. Retry limit 2 and ack 1 are nonzero so that they can be found again in the
// bytes the card receives.
TYtelSendAnf_ send_record(std::uint8_t dest, std::uint16_t timeout, std::uint16_t used) {
  TYtelSendAnf_ s{};
  s.stnAdr.zielAdr = dest;
  s.flussKont.timeout = timeout;
  s.flussKont.retryLimit = 2;
  s.ack = 1;
  s.bufferMaxSize = 32000;
  s.bufferUsedSize = used;
  return s;
}

TEST_F(TelRequests, SendBroadcastReachesTheCardByteForByte) {
  // No station is put on the bus first, so the card answers that station 5 is absent. The request
  // has still reached the card and can be examined.
  ASSERT_EQ(TelSendBroadReq(0x0102, send_record(5, 50, 3), "ABC", kCard), pbcard::kStStationAbsent);
  const Bytes d = last(4600, 2).data;
  ASSERT_EQ(d.size(), 28u);
  // Words arrive low byte first: handle 0x0102 as 02 01, timeout 50 as 32 00. The retry limit 2
  // stands at offset 7 and the ack 1 at offset 9.
  EXPECT_EQ(Bytes(d.begin(), d.begin() + 12), (Bytes{0x02, 0x01, 0x05, 0x00, 0x32, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Bytes(d.begin() + 18, d.begin() + 20), (Bytes{0x03, 0x00}));
  // The text starts at offset 24 with the two bytes of each pair exchanged. "ABC" is odd, so a
  // zero fills the last pair: A B, C 0 becomes 42 41, 00 43, which makes 24 + 4 = 28 bytes in all.
  EXPECT_EQ(Bytes(d.begin() + 24, d.end()), (Bytes{0x42, 0x41, 0x00, 0x43}));
  // More bytes claimed than given never leave the host.
  EXPECT_EQ(TelSendBroadReq(0x0102, send_record(5, 50, 4), "ABC", kCard), kErrParameter);
  // The count is still the 1 from the first send, which proves the refusal happened before any
  // card request.
  EXPECT_EQ(count(4600, 2), 1);
}

TEST_F(TelRequests, ConnectSendAndFetchTheStationsReply) {
  firmware->with_bus([](pbcard::CardBus& bus) -> sim::DeviceCore& { return bus.station(5); });
  TYtelVerbAufb v{};
  v.stnAdr.zielAdr = 5;
  v.aktStDat.aktID = 202;
  v.aktStDat.prio = 81;
  // Handle and state start at values the card does not return, so the checks below show that both
  // were written.
  std::uint16_t handle = 77;
  std::uint8_t state = 0;
  ASSERT_EQ(TelConnectReq(v, &handle, &state, kCard), 0);
  EXPECT_EQ(handle, pbcard::kFirstCardHandle);
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(traced("tel connect 0/5 typ 0 prot 0 akt 202 prio 81 -> 0301"));

  const sim::Bytes request = sim::TelegramBuilder(sim::kCodeVersion, 2, 5).Build();
  const std::string bytes(request.begin(), request.end());
  ASSERT_EQ(TelSendBroadReq(handle, send_record(5, 50, static_cast<std::uint16_t>(bytes.size())), bytes, kCard), 0);

  TYtelFlussKont flow{};
  // Flow-control time counts in steps of 10 ms, so 20 lets the second, empty fetch end after about
  // 200 ms.
  flow.timeout = 20;
  TYtelEmpfAntw_ rec{};
  Bytes data;
  std::uint16_t conn = 0;
  ASSERT_EQ(TelPcGetQueueDataReq(484, flow, &rec, &data, &conn, kCard), 0);
  EXPECT_EQ(rec.quellAdr, 5);
  EXPECT_EQ(rec.bufferUsedSize, data.size());
  EXPECT_EQ(conn, pbcard::kFirstCardHandle);
  // This must be an ASSERT: the lines below index into the data and would read past its end if the
  // reply were shorter.
  ASSERT_GE(data.size(), 6u);
  EXPECT_EQ(sim::CommandOf(data), sim::kCodeVersion);
  EXPECT_EQ(data[2], 5);  // from the station
  EXPECT_EQ(data[3], 2);  // to the PC
  // Nothing more waits: the card says so after the flow-control time.
  EXPECT_EQ(TelPcGetQueueDataReq(484, flow, &rec, &data, &conn, kCard), pbcard::kStQueueEmpty);
  EXPECT_EQ(TelDisconnectReq(handle, kCard), 0);
  // The second disconnect of the same handle shows that the first one really removed the
  // connection on the card.
  EXPECT_EQ(TelDisconnectReq(handle, kCard), pbcard::kStUnknownConnection);
}

// The communication server's receiver keeps a queue fetch open while its senders
// send; the station's reply must reach the waiting fetch.
TEST_F(TelRequests, WaitingQueueFetchGetsAReplySentMeanwhile) {
  firmware->with_bus([](pbcard::CardBus& bus) -> sim::DeviceCore& { return bus.station(6); });
  // The fetch blocks, so it runs on its own thread while the test thread sends. If an assertion
  // below ends the test early, the future's destructor still waits for the fetch, at most for its
  // 10 s timeout.
  auto fetch = std::async(std::launch::async, [] {
    TYtelFlussKont flow{};
    flow.timeout = 1000;  // 10 s
    TYtelEmpfAntw_ rec{};
    Bytes data;
    PbError r = TelPcGetQueueDataReq(484, flow, &rec, &data, nullptr, kCard);
    return std::make_pair(r, rec.quellAdr);
  });
  // Sending before the fetch is open at the card would only leave a reply in the queue, which the
  // fetch would then find at once. Waiting for the traced request, up to 5 s, makes sure the reply
  // meets a fetch that is already waiting.
  ASSERT_TRUE(firmware->wait_trace("req 4600/64", 5000));
  const sim::Bytes request = sim::TelegramBuilder(sim::kCodeVersion, 2, 6).Build();
  const std::string bytes(request.begin(), request.end());
  ASSERT_EQ(TelSendBroadReq(0x0301, send_record(6, 50, static_cast<std::uint16_t>(bytes.size())), bytes, kCard), 0);
  auto [result, from] = fetch.get();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(from, 6);
}

TEST_F(TelRequests, ConnectThatFailsLeavesTheHandleAtZero) {
  firmware->set_status(4600, 51, 4606);
  TYtelVerbAufb v{};
  // The 9 must be replaced by 0, so a caller cannot go on with a stale handle after a failed
  // connect. The null state pointer shows that this output may be left out.
  std::uint16_t handle = 9;
  EXPECT_EQ(TelConnectReq(v, &handle, nullptr, kCard), 4606);
  EXPECT_EQ(handle, 0);
}

// Queue-data answers whose lengths the host must check before it reads.
TEST_F(TelRequests, QueueDataAnswerLengths) {
  // The host tells the two good forms apart by length alone: used + 2 bytes after the record means
  // a handle comes first, exactly used bytes means none. The row with 5121 is consistent in itself
  // (5121 + 2 = 5123), so it is refused for its size and not for a mismatch.
  struct Case {
    std::uint16_t used;
    std::size_t data_length;  // bytes the card sends after the record
    PbError result;
    std::uint16_t connection;
  } cases[] = {
      {20, 22, 0, 0x0405},           // record, handle, 20 bytes
      {20, 20, 0, kNoConnection},    // record and 20 bytes: no handle
      {0, 20, kErrTelDataLength, 0},
      {5121, 5123, kErrTelDataLength, 0},
      {30, 20, kErrTelDataLength, 0},  // claims more than the card sent
  };
  for (const auto& c : cases) {
    pbcard::CardWriter w;
    w.byte(0, 7);
    // The record is 12 bytes long and carries the used size at offset 6; this test writes the same
    // number at offset 4 as well.
    w.u16(4, c.used);
    w.u16(6, c.used);
    w.u32(8, 0);
    Bytes payload(20);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>('a' + i);
    // With 20 used and 22 sent, the handle 0x0405 takes offsets 12 and 13 and the payload starts
    // at 14. Otherwise the payload follows the record directly at 12.
    if (c.data_length == c.used + 2u) {
      w.u16(12, 0x0405);
      w.bytes(14, payload);
    } else {
      w.bytes(12, payload);
    }
    // The resize sets the exact answer length the host sees, for example 12 + 22 = 34 bytes. For
    // 5121 it pads the 20 real bytes with zeros.
    w.data().resize(12 + c.data_length);
    firmware->override_answer(4600, 64, 0, w.data());
    firmware->with_bus([](pbcard::CardBus& bus) { bus.queue_telegram(7, 1, {1}); });
    TYtelFlussKont flow{};
    TYtelEmpfAntw_ rec{};
    Bytes data;
    std::uint16_t conn = 0;
    EXPECT_EQ(TelPcGetQueueDataReq(484, flow, &rec, &data, &conn, kCard), c.result) << c.used << "/" << c.data_length;
    if (c.result == 0) {
      EXPECT_EQ(conn, c.connection);
      EXPECT_EQ(data, payload);
      EXPECT_EQ(rec.quellAdr, 7);
    }
  }
}

TEST_F(TelRequests, GetOnAConnectionChecksTheUsedSizeToo) {
  pbcard::CardWriter w;
  // The record claims 40 bytes, but only 20 follow it, so the host must refuse before it copies.
  w.u16(6, 40);
  w.bytes(12, Bytes(20, 1));
  firmware->override_answer(4600, 3, 0, w.data());
  firmware->with_bus([](pbcard::CardBus& bus) { bus.queue_telegram(7, 0x0301, {1}); });
  TYtelFlussKont flow{};
  TYtelEmpfAntw_ rec{};
  Bytes data;
  EXPECT_EQ(TelGetReq(0x0301, flow, &rec, &data, kCard), kErrTelDataLength);
  // The override served one answer only, and the telegram from station 7 is gone with it. The next
  // get therefore returns this telegram from station 9.
  firmware->with_bus([](pbcard::CardBus& bus) { bus.queue_telegram(9, 0x0301, {'x', 'y', 'z'}); });
  ASSERT_EQ(TelGetReq(0x0301, flow, &rec, &data, kCard), 0);
  EXPECT_EQ(rec.quellAdr, 9);
  EXPECT_EQ(data, (Bytes{'x', 'y', 'z'}));
}

TEST_F(TelRequests, SendCopiesTheStationErrorsBySize) {
  // The copy has three sizes and does not grow station by station: 2 bytes for no errors, 68 for
  // up to 32 stations, 258 above that. The rows 32 and 33 pin the boundary.
  struct Case {
    std::uint16_t stations;
    std::size_t copied;
  } cases[] = {{0, 2}, {10, 68}, {32, 68}, {33, 258}, {40, 258}};
  for (const auto& c : cases) {
    pbcard::CardWriter w;
    w.u16(0, c.stations);
    // The filler runs to byte 299, past the largest copy of 258, so copying too much would show up
    // in the count below.
    for (std::size_t i = 2; i < 300; i += 2) w.u16(i, 0x1111);
    firmware->with_bus([](pbcard::CardBus& bus) -> sim::DeviceCore& { return bus.station(5); });
    firmware->override_answer(4600, 53, 0, w.data());
    std::uint8_t errors[300];
    // 0xEE occurs neither in the filler 0x11 nor in the station counts, so the first 0xEE left in
    // the buffer marks the end of the copy.
    std::memset(errors, 0xEE, sizeof errors);
    ASSERT_EQ(TelSendReq(0x0301, send_record(5, 10, 1), "A", errors, sizeof(TYtelBroadErr2), kCard), 0);
    std::size_t n = 0;
    while (n < sizeof errors && errors[n] != 0xEE) ++n;
    EXPECT_EQ(n, c.copied) << c.stations;
  }
  // The caller's smaller record bounds the copy.
  TYtelBroadErr small;
  // Filled with 0x22, the answer's station count reads 0x2222, far above 32, which selects the
  // 258-byte form. Only the size passed in keeps the copy inside the small record.
  firmware->override_answer(4600, 53, 0, Bytes(258, 0x22));
  EXPECT_EQ(TelSendReq(0x0301, send_record(5, 10, 1), "A", &small, sizeof small, kCard), 0);
}

TEST_F(TelRequests, InitializationRequestsCarryTheirRecords) {
  SbusInitRecord s;
  s.deviceNr = 2;
  s.region = 255;
  s.highestStn = 32;
  s.sysChkSum = -2;
  ASSERT_EQ(SbusInitReq(s, kCard), 0);
  EXPECT_TRUE(traced("sbus init device 2 region 255 highest 32 fix 1 chk -2"));
  EXPECT_EQ(last(1300, 1).data.size(), 16u);

  TelInitRecord t;
  t.maxAnzVerb = 62;
  t.anzLsaps = 51;
  t.anzEigenverb = 11;
  t.freeVerbTime = -1;
  ASSERT_EQ(TelInitReq(t, kCard), 0);
  // One TelInitReq makes two card requests, 4600/1 and then 4600/58, and the trace must show them
  // in that order.
  EXPECT_TRUE(in_order(firmware->trace(), {"tel init verb 62 lsaps 51 eigen 11 free -1", "tel init 2"}));

  // The bus state the card reports is no error; a transfer error is.
  firmware->set_status(1300, 51, 5);
  EXPECT_EQ(SbusGetZustWait(100, 2, kCard), 0);
  EXPECT_TRUE(traced("sbus state wait 100 state 2"));
  firmware->set_status(4600, 1, 1234);
  EXPECT_EQ(TelInitReq(t, kCard), 1234);
  // The 1 comes from the successful TelInitReq above; the failed one added nothing.
  EXPECT_EQ(count(4600, 58), 1);  // no second request after a failed first

  TYtelPcVerbAddr a{};
  a.addr = 5;
  a.verbHdl = 0x0301;
  EXPECT_EQ(TelPcDelVerbAddrReq(a, kCard), 0);
  EXPECT_EQ(TelPcDeaktivReq(5, kCard), 0);
  EXPECT_EQ(TelTDeInstallReq(200, 210, kCard), 0);
  EXPECT_TRUE(traced("tel pc del verb addr 5 0301"));
  EXPECT_TRUE(traced("tel pc deaktiv 5"));
  EXPECT_TRUE(traced("tel tdeinstall 200 210"));
}

TEST_F(TelRequests, HostTaskTableFillsClearsAndAnswersLookups) {
  TelInitRecord t;
  ASSERT_EQ(TelInitReq(t, kCard), 0);
  TelTaskRecord plain;
  plain.id = 202;
  plain.value = 4;
  // Value 4 goes to the card unchanged and takes no place in the host's table: all kHostTasks
  // installs below still fit, and the lookup of 202 fails.
  ASSERT_EQ(TelTInstallReq(plain, kCard), 0);
  EXPECT_TRUE(traced("tel tinstall 202 4"));
  for (int i = 0; i < kHostTasks; ++i) {
    TelTaskRecord host;
    host.id = static_cast<BYTE>(100 + i);
    // Value 0x1000 asks for an entry in the host's table. The request replaces it with 3, both in
    // the caller's record and in what the card receives.
    host.value = 0x1000;
    ASSERT_EQ(TelTInstallReq(host, kCard), 0) << i;
    EXPECT_EQ(host.value, 3u);
  }
  EXPECT_TRUE(traced("tel tinstall 100 3"));
  const int sent = count(4600, 56);
  TelTaskRecord eleventh;
  eleventh.id = 120;
  // Value 11 needs a table entry too. The table is full by now, so the install is refused before a
  // card request, and the count of 4600/56 stays as it was.
  eleventh.value = 11;
  EXPECT_EQ(TelTInstallReq(eleventh, kCard), kErrTelTaskTable);
  EXPECT_EQ(count(4600, 56), sent);
  // An indication's first byte, after its pairs are exchanged, names the task.
  const std::uint8_t known[] = {0x00, 105, 0, 0};
  const std::uint8_t unknown[] = {0x00, 202, 0, 0};
  EXPECT_EQ(TelSpontLookup(known, sizeof known, kCard), 0);
  EXPECT_EQ(TelSpontLookup(unknown, sizeof unknown, kCard), kErrTelTaskTable);
  // With length 0 there is no first byte to read, and the lookup reports the task as not found.
  EXPECT_EQ(TelSpontLookup(known, 0, kCard), kErrTelTaskTable);
  // A new initialisation empties the host's table, so the install refused above now succeeds.
  ASSERT_EQ(TelInitReq(t, kCard), 0);
  EXPECT_EQ(TelTInstallReq(eleventh, kCard), 0);
}

TEST_F(TelRequests, RequestsOnAStoppedCard) {
  DprCloseCard(kCard);
  TelInitRecord t;
  EXPECT_EQ(TelInitReq(t, kCard), kErrNotStarted);
  EXPECT_EQ(SbusGetZustWait(0, 1, kCard), kErrNotStarted);
}

}  // namespace
}  // namespace profibus

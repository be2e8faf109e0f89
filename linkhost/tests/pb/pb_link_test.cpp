// The Profibus link against the card service's stand-in: the card's start and
// stop, the device's sender (connection on first use, send requests field by
// field, reconnects, close-down) and the card's receiver (fetch pacing, routing
// by sender address and card, bad data).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>

#include "pb_test_support.h"
#include "platform/clock.h"
#include "testkit/clock.h"
#include "links/tavo_link_factory.h"
#include "links/profibus/tavo_link_pb.h"

namespace {

// What the receivers handed to devices: (station, card) -> the telegrams' bytes.
class Devices {
 public:
  // The open devices: station addresses per card.
  explicit Devices(std::multimap<INT, INT> open) : open_(std::move(open)) {}
  // The callback captures this object, so a Devices must outlive each receiver that uses it; the
  // fixture keeps it as a member while the cards are locals of the tests. A true return means the
  // telegram was taken and freed here. On false it is untouched and still belongs to the caller.
  CPbDelivery Delivery() {
    return [this](INT station, INT card, CTavoTel* tel) {
      std::lock_guard g(lock_);
      bool known = false;
      // Looks through the stations of this card alone, so the same station number on another card
      // does not count: with 2->5, 2->6 and 1->5 open, station 6 is known on card 2 and unknown on
      // card 1.
      for (auto [it, end] = open_.equal_range(card); it != end; ++it) known |= it->second == station;
      if (!known) return false;
      // The bytes are copied out before the telegram is freed on the next line; the lock is held
      // because the test may read them through Got meanwhile.
      got_[{station, card}].emplace_back(tel->Buffer(), tel->Buffer() + tel->DataLength());
      TavoFreeTel(tel);
      return true;
    };
  }
  // Returns a copy, so the test can look at it without the lock. A pair that received nothing
  // gives an empty list.
  std::vector<std::vector<BYTE>> Got(INT station, INT card) {
    std::lock_guard g(lock_);
    return got_[{station, card}];
  }

 private:
  std::mutex lock_;
  // Keyed by card with the station as value, the reverse of the (station, card) order in got_.
  std::multimap<INT, INT> open_;
  std::map<std::pair<INT, INT>, std::vector<std::vector<BYTE>>> got_;
};

class PbLinkTest : public PbTest {
 protected:
  void SetUp() override {
    PbTest::SetUp();
    // P5 and Q5 have the same station number on different cards, and P5 and P6 share a card, so a
    // test can tell routing by station from routing by card.
    WriteFile(kTavoDeviceFileName, "[P5]\ntyp=2\nid=5\nkarte=2\n[P6]\ntyp=2\nid=6\nkarte=2\n[Q5]\ntyp=2\nid=5\nkarte=1\n");
  }
  // A started card with a link on it for the device section.
  std::unique_ptr<CTavoLinkPb> StartLink(CTavoLinkPbCard& card, const char* device) {
    // The card is set in the settings and started by AddRef before the link's Init. Each call
    // takes one card user, which StopLink or the test itself has to release.
    CTavoConfigLinkPb& s = Settings(device);
    s.SetCard(&card);
    auto link = std::make_unique<CTavoLinkPb>(&s);
    EXPECT_EQ(card.AddRef(), 0);
    EXPECT_EQ(link->Init(), 0);
    return link;
  }
  void StopLink(CTavoLinkPbCard& card, std::unique_ptr<CTavoLinkPb> link) {
    // The link stops while the card is still in use, because its sender closes the connection
    // through the card's service; the last Release ends that service with ComProfibusExit.
    EXPECT_EQ(link->Exit(), 0);
    link.reset();
    card.Release();
  }

  Devices devices_{{{2, 5}, {2, 6}, {1, 5}}};
};

// Splits a word into two bytes, low byte first, as it lies in the recorded structures: 401 is
// 0x0191 and gives 0x91, 0x01.
std::vector<BYTE> Le(WORD v) { return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)}; }

}  // namespace

// ---- Card start and stop --------------------------------------------------------------

TEST_F(PbLinkTest, CardStartCallsTheServiceInOrderWithItsParameters) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  server_.script.Queue("ComProfibusInitTelSpontData", {6169, S_OK});  // counts as success
  ASSERT_EQ(card.AddRef(), 0);
  // With no reply queued this waits for one more fetch to begin, which proves that the receiver
  // runs and that LastFlow has something to return below.
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_THAT(card.GetReceiver()->GetName(), ::testing::StartsWith("PbReceiver(Card 2),"));
  EXPECT_EQ(server_.script.Names(),
            (std::vector<std::string>{"ComDprGetVersion", "ComProfibusInitTelSpontData", "ComTelTInstall"}));
  const auto calls = server_.script.Calls();
  EXPECT_EQ(calls[0].args, (std::vector<long>{1}));  // card 2 is index 1
  EXPECT_EQ(calls[1].args, (std::vector<long>{1, 1, 1, 1}));  // card, own address, service, spontaneous data
  // The record is compared as raw memory, so a change in field order, width or alignment fails
  // here just as a changed value does.
  EXPECT_EQ(calls[1].record, (std::vector<BYTE>{255, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                62, 0, 51, 11, 0xFF, 0xFF, 0xFF, 0xFF, 0xE8, 0x03, 0, 2, 0, 0, 202, 0}));
  EXPECT_EQ(calls[2].args, (std::vector<long>{202, 4}));
  EXPECT_NE(Log().find("Profibuskarte EPROM-Version 8.7 und Lib-Version 8.31"), std::string::npos);
  // Flow control of the receiver's fetches: time-out 20, one retry.
  EXPECT_EQ(server_.script.LastFlow(), (std::vector<BYTE>{20, 0, 1, 0}));

  EXPECT_EQ(card.AddRef(), 0);  // a second user starts nothing
  EXPECT_EQ(card.Release(), 0);
  EXPECT_EQ(server_.script.Count("ComProfibusExit"), 0u);
  // The second of two users leaves, and this Release stops the card. The receiver's exit code is
  // read right after it, so the receiver must have ended by the time Release returns.
  EXPECT_EQ(card.Release(), 0);
  EXPECT_EQ(server_.script.Count("ComProfibusExit"), 1u);
  EXPECT_EQ(card.GetReceiver()->GetExitCode(), 1u);
  EXPECT_EQ(card.GetUserCount(), 0);
}

TEST_F(PbLinkTest, ACardStartFailingAfterTheConnectionLeavesTheServiceAndCountsNoUser) {
  CTavoLinkPbCard card(1, devices_.Delivery());
  // The refusal hits the last of the three start calls, when the service is already initialised,
  // so the failed start has to undo that with ComProfibusExit.
  server_.script.Queue("ComTelTInstall", {6163, S_OK});
  // Callers get the link's general error 974; the service's own number 6163 appears in the log.
  EXPECT_EQ(card.AddRef(), 974);
  EXPECT_EQ(card.GetUserCount(), 0);
  EXPECT_EQ(server_.script.Names().back(), "ComProfibusExit");
  EXPECT_NE(Log().find("CProfibus::mf_lTelTInstall with error: 6163"), std::string::npos);
  EXPECT_EQ(card.Release(), 0);  // the release of the unstarted link's card changes nothing
  // The next user starts it again.
  EXPECT_EQ(card.AddRef(), 0);
  // One version call from the failed start and one from this start. The queued refusal was used up
  // by the first, so the second start meets default success answers.
  EXPECT_EQ(server_.script.Count("ComDprGetVersion"), 2u);
  EXPECT_EQ(card.Release(), 0);
}

TEST_F(PbLinkTest, ALinkWhoseCardNeverStartedIsReleasedWithoutWaitingForItsSender) {
  CTavoLinkFactory factory;
  TavoRegisterProfibusLink(factory, devices_.Delivery());
  // A failed HRESULT instead of an error number. As a signed number 0x80004005 is -2147467259, the
  // form in which the log entry below shows it.
  server_.script.Queue("ComDprGetVersion", {0, static_cast<HRESULT>(0x80004005u)});
  CTavoLink* link = nullptr;
  EXPECT_EQ(factory.CreateLink(&Settings("P5"), &link), 974);
  // CreateLink hands out the link even though the start failed, so the caller must still release
  // it.
  ASSERT_NE(link, nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(factory.ReleaseLink(link), 0);
  // The limit of 15 s leaves room for a slow machine and still lies below the 20 s wait it has to
  // rule out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "no 20 s wait for a sender never started";
  EXPECT_EQ(factory.FindKind<CPbLinkKind>(TAVO_LINK_PROFIBUS)->GetCardCount(), 0u);
  EXPECT_NE(Log().find("CProfibus::mf_lDprGetVersion Exception with error: -2147467259 : "), std::string::npos);
}

TEST_F(PbLinkTest, TwoDevicesOnOneCardThroughTheFactoryShareOneStartAndOneStop) {
  CTavoLinkFactory factory;
  TavoRegisterProfibusLink(factory, devices_.Delivery());
  CTavoLink *p5 = nullptr, *p6 = nullptr;
  ASSERT_EQ(factory.CreateLink(&Settings("P5"), &p5), 0);
  ASSERT_EQ(factory.CreateLink(&Settings("P6"), &p6), 0);
  EXPECT_EQ(factory.FindKind<CPbLinkKind>(TAVO_LINK_PROFIBUS)->GetCardCount(), 1u);
  EXPECT_EQ(server_.script.Count("ComDprGetVersion"), 1u);
  EXPECT_EQ(server_.script.CallsOf("ComDprGetVersion")[0].args, (std::vector<long>{1}));
  // Each device has its own sender on the card's one connection.
  EXPECT_EQ(Send(*p5, Telegram(6)), 0);
  EXPECT_EQ(Send(*p6, Telegram(6)), 0);
  const auto connects = server_.script.CallsOf("ComTelConnect");
  ASSERT_EQ(connects.size(), 2u);
  // Byte 1 of the connect record is the station address, 5 for one sender and 6 for the other.
  EXPECT_NE(connects[0].record[1], connects[1].record[1]);

  EXPECT_EQ(factory.ReleaseLink(p5), 0);
  EXPECT_EQ(server_.script.Count("ComProfibusExit"), 0u) << "the card runs on for P6";
  EXPECT_EQ(factory.ReleaseLink(p6), 0);
  EXPECT_EQ(server_.script.Count("ComProfibusExit"), 1u);
  EXPECT_EQ(factory.FindKind<CPbLinkKind>(TAVO_LINK_PROFIBUS)->GetCardCount(), 0u);
}

// ---- Sender ------------------------------------------------------------------------------

TEST_F(PbLinkTest, FirstTelegramConnectsAndSendsFieldByFieldLaterOnesReuseTheHandle) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  auto link = StartLink(card, "P5");
  EXPECT_THAT(link->GetSender()->GetName(), ::testing::StartsWith("PbSender(Device P5, Addr 5, Card 2),"));
  const auto first = Telegram(12);
  // A length of 401 needs both bytes of the length field, while 12 fits in the low one, so a wrong
  // byte order would show.
  const auto second = Telegram(401, 0xD1);
  EXPECT_EQ(Send(*link, first), 0);
  EXPECT_EQ(Send(*link, second), 0);

  const auto connects = server_.script.CallsOf("ComTelConnect");
  ASSERT_EQ(connects.size(), 1u) << "no second connect";
  EXPECT_EQ(connects[0].record, (std::vector<BYTE>{0, 5, 0, 0, 202, 81}));  // region, station, type, protocol, task, prio
  EXPECT_EQ(connects[0].args, (std::vector<long>{0}));                      // asks for a new handle

  const auto sends = server_.script.CallsOf("ComTelSend");
  ASSERT_EQ(sends.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& bytes = i == 0 ? first : second;
    EXPECT_EQ(sends[i].args, (std::vector<long>{4, 1, 1}));  // function 4, handle 1, a broadcast-error area
    // Builds the 14 bytes of the send request in memory order. For the 12-byte telegram with
    // time-out 50 they are 0, 5, 50, 0, 2, 0, 1, 0, 0, 0, 0, 125, 12, 0, where 0, 125 is 32000
    // with the low byte first.
    std::vector<BYTE> expected = {0, 5};
    const auto timeout = Le(CPbSender::TimeoutForLength(static_cast<WORD>(bytes.size())));
    expected.insert(expected.end(), timeout.begin(), timeout.end());
    expected.insert(expected.end(), {2, 0, 1, 0, 0, 0});  // retries, pad, ack, antwort, moreData, pad
    for (WORD w : {WORD(32000), static_cast<WORD>(bytes.size())}) {
      const auto le = Le(w);
      expected.insert(expected.end(), le.begin(), le.end());
    }
    EXPECT_EQ(sends[i].record, expected) << i;
    EXPECT_EQ(sends[i].data, std::string(bytes.begin(), bytes.end())) << "raw bytes, nothing added";
  }
  EXPECT_NE(Log().find("TelConnect mit Tavo 5 -> verbHdl = 1"), std::string::npos);
  StopLink(card, std::move(link));
}

TEST(PbSenderTimeout, GrowsWithTheLengthAbove400Bytes) {
  // The time-out stays at 50 up to 400 bytes and then rises without a jump, so 401 still gives 50.
  // From 500 to 1000 bytes it grows by 59, about 0.118 a byte, and the step to 32000 keeps that
  // rate.
  const std::pair<WORD, WORD> table[] = {{0, 50}, {400, 50}, {401, 50}, {500, 62}, {1000, 121}, {32000, 3768}};
  for (auto [length, timeout] : table) EXPECT_EQ(CPbSender::TimeoutForLength(length), timeout) << length;
}

TEST_F(PbLinkTest, ARefusedSendReconnectsAndTheSecondAttemptDelivers) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  auto link = StartLink(card, "P5");
  // One refusal is queued; the second attempt finds the queue empty and gets the default success,
  // so Send returns 0.
  server_.script.Queue("ComTelSend", {6166, S_OK});
  EXPECT_EQ(Send(*link, Telegram(10)), 0);
  std::vector<std::string> names = server_.script.Names();
  names.erase(names.begin(), names.begin() + 3);  // the card's start
  EXPECT_EQ(names, (std::vector<std::string>{"ComTelConnect", "ComTelSend", "ComTelDisconnect", "ComTelConnect",
                                             "ComTelSend"}));
  EXPECT_EQ(server_.script.CallsOf("ComTelDisconnect")[0].args, (std::vector<long>{1}));
  EXPECT_EQ(server_.script.CallsOf("ComTelSend")[1].args[1], 2) << "the new connection's handle";
  const std::string log = Log();
  EXPECT_EQ(testkit::Occurrences(log, "Reconnect"), 1u);
  EXPECT_NE(log.find("CProfibus::mf_lTelPut with error: 6166"), std::string::npos);
  EXPECT_NE(log.find("SendTelToDevice -> err = 974"), std::string::npos);
  EXPECT_EQ(testkit::Occurrences(log, "Send error"), 0u);
  StopLink(card, std::move(link));
}

TEST_F(PbLinkTest, TwoRefusedSendsGive105AndLeaveNoConnection) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  auto link = StartLink(card, "P5");
  server_.script.Queue("ComTelSend", {6166, S_OK});
  // The two attempts fail with different service errors, and the caller sees the same 105 for both
  // together.
  server_.script.Queue("ComTelSend", {2351, S_OK});
  EXPECT_EQ(Send(*link, Telegram(10)), 105);
  EXPECT_EQ(link->GetSender()->GetHandle(), 0);
  const std::string log = Log();
  // The connection is closed after each failed attempt, the last one included, which gives two
  // entries and two disconnects for one failed telegram and leaves the handle at 0.
  EXPECT_EQ(testkit::Occurrences(log, "Reconnect"), 2u);
  EXPECT_EQ(testkit::Occurrences(log, "Send error"), 1u);
  EXPECT_EQ(server_.script.Count("ComTelDisconnect"), 2u);
  // A refused connect: the attempt fails without a send.
  server_.script.Queue("ComTelConnect", {6166, S_OK});
  // One refusal for each of the two attempts. A refused connect yields no handle, so there is
  // nothing to send on and nothing to close at the stop.
  server_.script.Queue("ComTelConnect", {6166, S_OK});
  const size_t sendsBefore = server_.script.Count("ComTelSend");
  EXPECT_EQ(Send(*link, Telegram(10)), 105);
  EXPECT_EQ(server_.script.Count("ComTelSend"), sendsBefore);
  EXPECT_EQ(testkit::Occurrences(Log(), "TelConnect -> err = 974"), 2u);
  StopLink(card, std::move(link));
  EXPECT_EQ(server_.script.Count("ComTelPcDeaktiv"), 0u) << "no connection was open at the end";
}

TEST_F(PbLinkTest, StoppingCloseDownInOrderEachStepDespiteFailuresAndNoneWithoutConnection) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  auto link = StartLink(card, "P5");
  auto idle = StartLink(card, "P6");  // never sends, never connects
  EXPECT_EQ(Send(*link, Telegram(10)), 0);
  server_.script.Queue("ComTelPcDeaktiv", {6158, S_OK});
  // The middle step fails by HRESULT and the other two by error number. The log shows 974 for the
  // former and the service's own number for the latter.
  server_.script.Queue("ComTelDisconnect", {0, static_cast<HRESULT>(0x80004005u)});
  server_.script.Queue("ComTelPcDelVerbAddr", {6163, S_OK});
  EXPECT_EQ(link->Exit(), 0);
  // The sender ends with exit code 2, the card's receiver with 1.
  EXPECT_EQ(link->GetSender()->GetExitCode(), 2u);
  std::vector<std::string> names = server_.script.Names();
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"ComTelPcDeaktiv", "ComTelDisconnect", "ComTelPcDelVerbAddr"}));
  EXPECT_EQ(server_.script.CallsOf("ComTelPcDeaktiv")[0].args, (std::vector<long>{5}));
  EXPECT_EQ(server_.script.CallsOf("ComTelPcDelVerbAddr")[0].record, (std::vector<BYTE>{5, 0, 1, 0}));
  const std::string log = Log();
  EXPECT_NE(log.find("TelPcDeaktiv zu Tavo 5 mit verbHdl = 1 lieferte folgenden Fehler: 6158"), std::string::npos);
  EXPECT_NE(log.find("TelDisconnect zu Tavo 5 mit verbHdl = 1 lieferte folgenden Fehler: 974"), std::string::npos);
  EXPECT_NE(log.find("TelPcDelVerbAddr zu Tavo 5 lieferte folgenden Fehler: 6163"), std::string::npos);

  const size_t before = server_.script.Calls().size();
  EXPECT_EQ(idle->Exit(), 0);
  EXPECT_EQ(server_.script.Calls().size(), before) << "a sender that never connected closes nothing";
  link.reset();
  idle.reset();
  // Two releases, because StartLink took one card user for each of the two links; both links are
  // destroyed before the card stops.
  card.Release();
  card.Release();
  EXPECT_EQ(server_.script.Names().back(), "ComProfibusExit");
}

TEST_F(PbLinkTest, TelegramsLeftInTheQueueAtTheStopGet105) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  CTavoConfigLinkPb& s = Settings("P5");
  s.SetCard(&card);
  CTavoLinkPb link(&s);  // not started: the telegram waits in the queue
  CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 4);
  // The event must exist before the telegram is queued, as it is how the test learns that the
  // telegram is finished.
  tel->CreateSendEvent();
  link.PutSendTel(tel);
  EXPECT_EQ(link.Exit(), 0);
  // A wait of 0 does not block, so the result must already be set and signalled when Exit returns.
  // The telegram still belongs to the test, which frees it below.
  EXPECT_EQ(tel->SendEvent()->Wait(0), 0);
  EXPECT_EQ(tel->sendResult, 105);
  FreeTel(tel);
}

// ---- Receiver ------------------------------------------------------------------------------

TEST_F(PbLinkTest, ReceiverFetchesAgainAtOnceAfter4622AndPausesAfterOtherFailures) {
  // Created before the card, so that it is in place when the receiver starts and remains until
  // after the card is gone.
  testkit::TestClock clock;
  CTavoLinkPbCard card(2, devices_.Delivery());
  ASSERT_EQ(card.AddRef(), 0);
  const std::string reply = "\x90\x54\x05\x01\x41\x00";  // from station 5 to the PC
  server_.script.QueueFetchAnswer({COMDPR_QUEUE_EMPTY, S_OK});
  server_.script.QueueData(reply);
  // Returns when a further fetch has begun after the last queued reply, so the receiver has
  // finished with that reply, pause and delivery included, before the checks.
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_EQ(clock.slept_ms(), 0u);
  server_.script.QueueFetchAnswer({6152, S_OK});
  server_.script.QueueFetchAnswer({0, static_cast<HRESULT>(0x80004005u)});
  server_.script.QueueData(reply);
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  // The error number and the failed HRESULT together cost 800 ms; the empty queue before them and
  // the good data add nothing.
  EXPECT_EQ(clock.slept_ms(), 800u);
  EXPECT_EQ(devices_.Got(5, 2).size(), 2u);
  EXPECT_EQ(devices_.Got(5, 2)[0], std::vector<BYTE>(reply.begin(), reply.end()));
  card.Release();
}

TEST_F(PbLinkTest, ReceiverDoesNotPauseWhenProfibusDiagnosisIsOn) {
  WriteFile(kTavoLinkFileName, "[PROFIBUS]\npbDiagnose=1\n");
  // The settings are read again because the file has just been rewritten, and this has to happen
  // before the card starts its receiver.
  TavoConfigDriverCreate()->Read();
  testkit::TestClock clock;
  CTavoLinkPbCard card(2, devices_.Delivery());
  ASSERT_EQ(card.AddRef(), 0);
  // The same error that makes the receiver pause in the test before this one.
  server_.script.QueueFetchAnswer({6152, S_OK});
  server_.script.QueueData("\x90\x54\x05\x01");
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_EQ(clock.slept_ms(), 0u);
  card.Release();
}

TEST_F(PbLinkTest, EachCardsReceiverFindsOnlyItsOwnDevicesAndFreesDataOfUnknownStations) {
  // Station 6 is open on card 2 only; station 5 on both cards.
  CTavoLinkPbCard card1(1, devices_.Delivery());
  ASSERT_EQ(card1.AddRef(), 0);
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  // The length is given because the bytes end in a zero, at which construction from a plain C
  // string would stop; the log check below expects all six.
  const std::string from6("\x90\x54\x06\x01\x41\x00", 6);
  server_.script.QueueData(from6);  // card 1's receiver takes it: no station 6 there
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_TRUE(devices_.Got(6, 1).empty());
  // Station 6 is open on card 2, so a lookup that ignored the card would have delivered the
  // telegram there.
  EXPECT_TRUE(devices_.Got(6, 2).empty());
  const std::string log = Log();
  EXPECT_NE(log.find("CPbReceiver::Run(): unknown device"), std::string::npos);
  EXPECT_NE(log.find("905406014100"), std::string::npos) << "the telegram entry\n" << log;
  // Card 1 stops before card 2 starts, since both receivers would fetch from the one reply queue
  // of the shared script and either could take the next reply.
  card1.Release();

  CTavoLinkPbCard card2(2, devices_.Delivery());
  ASSERT_EQ(card2.AddRef(), 0);
  server_.script.QueueData(from6);
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_EQ(devices_.Got(6, 2).size(), 1u);
  card2.Release();
}

TEST_F(PbLinkTest, DataTooShortForATelegramHeaderIsDroppedWithAnEntry) {
  CTavoLinkPbCard card(2, devices_.Delivery());
  ASSERT_EQ(card.AddRef(), 0);
  // Three and four bytes are the two sides of the limit. The short data comes first, so the
  // four-byte telegram also shows that the receiver carries on after dropping it.
  server_.script.QueueData(std::string("\x90\x54\x05", 3));
  server_.script.QueueData(std::string("\x90\x54\x05\x01", 4));
  ASSERT_TRUE(server_.script.WaitRepliesTaken());
  EXPECT_EQ(devices_.Got(5, 2).size(), 1u) << "only the four-byte one";
  EXPECT_NE(Log().find("CPbReceiver::Run(): 3 bytes are too short for a telegram"), std::string::npos);
  // The station is the third byte and so present even in the short data; no such entry means that
  // data was dropped before the device lookup.
  EXPECT_EQ(testkit::Occurrences(Log(), "unknown device"), 0u);
  card.Release();
}

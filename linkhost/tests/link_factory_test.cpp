// The link factory's bookkeeping: Profibus cards per card number, the modem pool,
// shared TCP/IP receivers, link kinds not available, and replaced link kinds.
#include <map>
#include <vector>

#include "settings/config_link.h"
#include "links/profibus/config_link_pb.h"
#include "links/tcp/config_link_tcp.h"
#include "links/usb/config_link_usb.h"
#include "settings/config_link_com.h"
#include "config_test_support.h"
#include "links/tavo_link.h"
#include "links/profibus/pb_link_kind.h"
#include "links/serial/serial_link_kinds.h"
#include "links/tavo_link_factory.h"
#include "links/tcp/tcp_link_kind.h"
#include "tavo_tel_mgr.h"

namespace {

// A link that only answers its start and counts its stops.
class FakeLink : public CTavoLink {
 public:
  FakeLink(CTavoConfigLink* settings, WORD initResult, int* exits)
      : CTavoLink(settings), initResult_(initResult), exits_(exits) {}
  WORD Init() override { return initResult_; }
  // The counter lies outside the link because the tests read it after the factory has destroyed
  // the link. It may be null when nobody counts.
  WORD Exit() override {
    if (exits_) ++*exits_;
    return 0;
  }
  // Filled in by the modem creator, so a test can see which modem the link was given.
  INT modemNumber = 0;

 private:
  WORD initResult_;
  int* exits_;
};

// Kept apart from the card, which the factory deletes with its last user; the counts of successive
// cards with one number add up here.
struct CardLog {
  int starts = 0;
  int stops = 0;
};

class FakeCard : public CTavoLinkCard {
 public:
  FakeCard(CardLog* log, WORD startResult) : log_(log), startResult_(startResult) {}
  // Only the step from no user to the first starts the card. A failed start leaves the count at 0,
  // so the next user tries the start again.
  WORD AddRef() override {
    if (users_ == 0) {
      ++log_->starts;
      if (startResult_ != 0) return startResult_;
    }
    ++users_;
    return 0;
  }
  WORD Release() override {
    // After a failed start the link is released without having become a user. The count must stay
    // at 0 then and no stop may be counted.
    if (users_ == 0) return 0;
    if (--users_ == 0) ++log_->stops;
    return 0;
  }
  LONG GetUserCount() const override { return users_; }

 private:
  CardLog* log_;
  WORD startResult_;
  LONG users_ = 0;
};

struct ReceiverLog {
  int stops = 0;
  int workerCloses = 0;
};

class FakeReceiver : public CTavoSharedReceiver {
 public:
  FakeReceiver(ReceiverLog* log, INT port, WORD startResult) : log_(log), port_(port), startResult_(startResult) {}
  WORD Start() override {
    // A receiver asked for port 0 knows its real port only after Start(), so whoever registers it
    // has to call GetPort() afterwards.
    if (port_ == 0) port_ = 40000;  // the system's choice
    return startResult_;
  }
  INT GetPort() const override { return port_; }
  void CloseWorkersOf(CTavoDevice*) override { ++log_->workerCloses; }
  void Stop() override { ++log_->stops; }

 private:
  ReceiverLog* log_;
  INT port_;
  WORD startResult_;
};

class LinkFactoryTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    OpenLog();
    // The serial link without protocol threads, as every link type without a kind
    // of its own gets it.
    factory_.RegisterDefaultKind(std::make_shared<CComLinkKind>(CTavoLinkComThreads{}));
  }
  void TearDown() override {
    if (TavoLogGet()) TavoLogDestroy();
    TavoTelMgrExit();
  }
  template <class T>
  T& Settings(const char* name, INT type) {
    // The link made from these settings keeps using them, so the fixture owns them until the test
    // ends. The reference stays valid when the vector grows, because only the owning pointers move
    // and not the settings.
    auto settings = std::make_unique<T>(nullptr, name, type);
    settings->Read();
    T& ref = *settings;
    settings_.push_back(std::move(settings));
    return ref;
  }
  void RegisterCards(WORD startResult = 0) {
    // The first function makes the card for a card number, the second a link on that card. The
    // address of cards_[number] can be handed out because entries of a std::map do not move when
    // others are added.
    cardKind_ = std::make_shared<CPbLinkKind>(CTavoProfibusKind{
        [this, startResult](INT number) { return std::make_unique<FakeCard>(&cards_[number], startResult); },
        [this](CTavoConfigLinkPb& s, CTavoLinkCard&) { return std::make_unique<FakeLink>(&s, 0, &exits_); }});
    factory_.RegisterKind(TAVO_LINK_PROFIBUS, cardKind_);
  }
  CModemLinkKind& RegisterModems(CTavoModemLinkCreator create) {
    // The factory shares ownership of the kind, which keeps the returned reference valid until the
    // kind is replaced or the factory ends.
    auto kind = std::make_shared<CModemLinkKind>(std::move(create));
    factory_.RegisterKind(TAVO_LINK_MODEM, kind);
    return *kind;
  }
  CTcpLinkKind& RegisterTcp(CTavoTcpKind make) {
    auto kind = std::make_shared<CTcpLinkKind>(std::move(make));
    factory_.RegisterKind(TAVO_LINK_TCPIP, kind);
    return *kind;
  }

  CTavoLinkFactory factory_;
  std::shared_ptr<CPbLinkKind> cardKind_;
  std::vector<std::unique_ptr<CTavoConfigLink>> settings_;
  std::map<INT, CardLog> cards_;
  int exits_ = 0;
};

TEST_F(LinkFactoryTest, OneCardPerCardNumberStartedByItsFirstAndStoppedByItsLastUser) {
  // P1 and P2 name no card and both land on card 1, while P3 asks for card 2. Three links
  // therefore need two cards.
  WriteFile(kTavoDeviceFileName, "[P1]\nid=3\n[P2]\nid=4\n[P3]\nid=3\nkarte=2\n");
  RegisterCards();
  CTavoLink *p1 = nullptr, *p2 = nullptr, *p3 = nullptr;
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P1", 2), &p1), 0);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P2", 2), &p2), 0);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P3", 2), &p3), 0);
  EXPECT_EQ(cardKind_->GetCardCount(), 2u);
  EXPECT_EQ(cards_[1].starts, 1);
  EXPECT_EQ(cardKind_->FindCard(1)->GetUserCount(), 2);

  EXPECT_EQ(factory_.ReleaseLink(p1), 0);
  // P2 still uses card 1, so releasing P1 must not stop it. The release of P2 then stops the card
  // and removes it from the kind.
  EXPECT_EQ(cards_[1].stops, 0);
  EXPECT_NE(cardKind_->FindCard(1), nullptr);
  EXPECT_EQ(factory_.ReleaseLink(p2), 0);
  EXPECT_EQ(cards_[1].stops, 1);
  EXPECT_EQ(cardKind_->FindCard(1), nullptr);
  EXPECT_EQ(cards_[2].starts, 1);
  EXPECT_EQ(cards_[2].stops, 0);
  factory_.ReleaseLink(p3);
  EXPECT_EQ(cardKind_->GetCardCount(), 0u);
  EXPECT_EQ(exits_, 3);
}

TEST_F(LinkFactoryTest, ACardThatFailsToStartLeavesTheLinkUnstartedAndIsStartedAgainLater) {
  RegisterCards(/*startResult=*/17);
  CTavoLink* link = nullptr;
  // The card's own error comes back unchanged. The link is handed out all the same and has to be
  // released, which also drops the card that never started.
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P1", 2), &link), 17);
  ASSERT_NE(link, nullptr) << "the device releases the link";
  EXPECT_EQ(cardKind_->FindCard(1)->GetUserCount(), 0);
  factory_.ReleaseLink(link);
  EXPECT_EQ(cardKind_->FindCard(1), nullptr);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P2", 2), &link), 17);
  // Two starts in one log entry: the second link did not inherit the failure of the first but had
  // a new card started.
  EXPECT_EQ(cards_[1].starts, 2);
  factory_.ReleaseLink(link);
}

TEST_F(LinkFactoryTest, ModemsAreLentOldestFirstAndComeBackAtTheTail) {
  // Three sections give two modems: the one with port 0 is left out, and the different case of the
  // second section name does not matter.
  WriteFile(kTavoModemFileName, "[GENERAL]\ndialtimeout=30\n[Modem_1]\nport=3\n[MODEM_2]\nport=4\n[Modem_3]\nport=0\n");
  CModemLinkKind& modems = RegisterModems([this](CTavoConfigLinkModem& s, CTavoModem& modem) {
    auto link = std::make_unique<FakeLink>(&s, 0, &exits_);
    link->modemNumber = modem.GetNumber();
    return link;
  });
  EXPECT_EQ(modems.GetModemCount(), 2);
  const auto open = [&](const char* name, WORD expected) {
    CTavoLink* link = nullptr;
    EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkModem>(name, 8), &link), expected) << name;
    return static_cast<FakeLink*>(link);
  };
  FakeLink* a = open("A", 0);
  FakeLink* b = open("B", 0);
  // Both modems are lent, so the third link gets 114 at once and no link object.
  EXPECT_EQ(open("C", 114), nullptr);
  EXPECT_EQ(a->modemNumber, 1);
  EXPECT_EQ(b->modemNumber, 2);
  // Given back in the order 2, 1, so the next link gets modem 2. Taking the lowest number or the
  // modem returned last would give 1.
  factory_.ReleaseLink(b);
  factory_.ReleaseLink(a);
  FakeLink* d = open("D", 0);
  EXPECT_EQ(d->modemNumber, 2);
  factory_.ReleaseLink(d);
  EXPECT_EQ(modems.GetFreeModemCount(), 2);
}

TEST_F(LinkFactoryTest, WithoutModemFileThePoolStaysEmptyAndEveryTryIsLogged) {
  CModemLinkKind& modems = RegisterModems({});
  // The count is asked twice because a failed attempt is not remembered: each call tries to set up
  // the pool again and logs its own line.
  EXPECT_EQ(modems.GetModemCount(), 0);
  EXPECT_EQ(modems.GetModemCount(), 0);
  const std::string log = ReadLog();
  const auto first = log.find("CTavoLinkFactory::InitModem failed");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("CTavoLinkFactory::InitModem failed", first + 1), std::string::npos);
}

TEST_F(LinkFactoryTest, DevicesOfOneReceivePortShareOneReceiver) {
  WriteFile(kTavoDeviceFileName, "[T1]\nempfPort=2000\n[T2]\nempfPort=2000\n[T3]\nempfPort=0\n");
  ReceiverLog receivers;
  // What the link maker was told: whether the link has a receiver of its own, and the port it
  // receives on.
  std::vector<std::pair<bool, INT>> made;
  CTcpLinkKind& tcp = RegisterTcp(CTavoTcpKind{
      [&](INT port) { return std::make_unique<FakeReceiver>(&receivers, port, 0); },
      [&](CTavoConfigLinkTcp& s, bool own, INT port) {
        made.emplace_back(own, port);
        return std::make_unique<FakeLink>(&s, 0, &exits_);
      }});
  // Must be set before the links are made; in this mode they are told false, so they do not open a
  // receiver themselves.
  tcp.SetSharedReceiverMode(true);
  CTavoLink *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkTcp>("T1", 5), &t1), 0);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkTcp>("T2", 5), &t2), 0);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkTcp>("T3", 5), &t3), 0);
  EXPECT_EQ(tcp.GetSharedReceiverUsers(2000), 2);
  // T3 asked for port 0 and its receiver got 40000. It is registered under the real port, and the
  // link is told that port too.
  EXPECT_EQ(tcp.GetSharedReceiverUsers(40000), 1);
  EXPECT_EQ(made, (std::vector<std::pair<bool, INT>>{{false, 2000}, {false, 2000}, {false, 40000}}));

  factory_.ReleaseLink(t1);
  EXPECT_EQ(tcp.GetSharedReceiverUsers(2000), 1);
  EXPECT_EQ(receivers.stops, 0);
  factory_.ReleaseLink(t2);
  EXPECT_EQ(tcp.FindSharedReceiver(2000), nullptr);
  EXPECT_EQ(receivers.stops, 1);
  // Each of the two released devices had its own workers closed, but the shared receiver stopped
  // only once, after the second.
  EXPECT_EQ(receivers.workerCloses, 2);
  // The receiver of T3 writes to the local log, which ends before the factory does, so it has to
  // be stopped within the test.
  factory_.ReleaseLink(t3);
}

TEST_F(LinkFactoryTest, AReceiverThatFailsToStartMakesNoLink) {
  ReceiverLog receivers;
  CTcpLinkKind& tcp = RegisterTcp(CTavoTcpKind{
      [&](INT port) { return std::make_unique<FakeReceiver>(&receivers, port, 953); },
      [&](CTavoConfigLinkTcp& s, bool, INT) { return std::make_unique<FakeLink>(&s, 0, &exits_); }});
  tcp.SetSharedReceiverMode(true);
  CTavoLink* link = nullptr;
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkTcp>("T1", 5), &link), 953);
  // Unlike a card that fails, a receiver that fails leaves no link for the caller to release, and
  // the receiver is not kept either.
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(tcp.FindSharedReceiver(10045), nullptr);
}

TEST_F(LinkFactoryTest, AKindNobodyProvidesIsNotAvailable) {
  CTavoLink* link = nullptr;
  // The default kind of the fixture does not step in for these types: each gives 300 and no link,
  // where an unknown serial type gives 301.
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkUsb>("U", 9), &link), 300);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkPb>("P", 2), &link), 300);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkTcp>("T", 5), &link), 300);
  EXPECT_EQ(link, nullptr);
  EXPECT_EQ(factory_.ReleaseLink(nullptr), 0);
  EXPECT_NE(ReadLog().find("CTavoLinkFactory::CreateLink(): link type 9 not available"), std::string::npos);
}

// A kind registered under its link type is made, started and released through
// its own functions; the factory hears of its release after the link stopped.
TEST_F(LinkFactoryTest, ARegisteredKindMakesItsLinksAndHearsOfTheirReleaseAfterTheirStop) {
  constexpr INT kNewType = 42;
  std::vector<int> exitsAtRelease;
  // A kind of its own: makes fake links and notes, when it takes one back, how
  // many links had stopped by then.
  class NewKind : public CTavoLinkKind {
   public:
    NewKind(int* exits, std::vector<int>* exitsAtRelease) : exits_(exits), exitsAtRelease_(exitsAtRelease) {}
    CTavoLinkMade Create(CTavoConfigLink& s) override { return CTavoLinkMade(std::make_unique<FakeLink>(&s, 0, exits_)); }
    void Release(std::unique_ptr<CTavoLink> link) override {
      // Notes the stop count before the link is destroyed. The expected single entry 1 means that
      // the factory had already called Exit() when it handed the link back.
      exitsAtRelease_->push_back(*exits_);
      link.reset();
    }

   private:
    int* exits_;
    std::vector<int>* exitsAtRelease_;
  };
  factory_.RegisterKind(kNewType, std::make_shared<NewKind>(&exits_, &exitsAtRelease));
  CTavoLink* link = nullptr;
  ASSERT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkCom>("K", kNewType), &link), 0);
  ASSERT_NE(dynamic_cast<FakeLink*>(link), nullptr);
  EXPECT_EQ(factory_.ReleaseLink(link), 0);
  EXPECT_EQ(exitsAtRelease, std::vector<int>{1});

  // Without the kind the type is an unknown serial kind again: refused with 301.
  factory_.RegisterKind(kNewType, nullptr);
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkCom>("K2", kNewType), &link), 301);
  EXPECT_EQ(dynamic_cast<FakeLink*>(link), nullptr);
  factory_.ReleaseLink(link);
  EXPECT_EQ(exitsAtRelease.size(), 1u);
}

TEST_F(LinkFactoryTest, AReplacedKindIsStartedAndReleasedAsItWasMade) {
  // Replaces serial type 1 with a link whose start returns 140. The code passes through
  // CreateLink(), the link is still handed out, and its release calls Exit() although the start
  // failed.
  factory_.SetLinkCreator(1, [this](CTavoConfigLink& s) { return std::make_unique<FakeLink>(&s, 140, &exits_); });
  CTavoLink* link = nullptr;
  EXPECT_EQ(factory_.CreateLink(&Settings<CTavoConfigLinkCom>("S", 1), &link), 140);
  ASSERT_NE(dynamic_cast<FakeLink*>(link), nullptr);
  EXPECT_EQ(factory_.ReleaseLink(link), 0);
  EXPECT_EQ(exits_, 1);
}

}  // namespace

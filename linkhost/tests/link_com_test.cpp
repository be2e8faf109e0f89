// The link base and the serial link: the send queue at a link's stop, the port
// start and stop, the baud-rate list and the state trace.
#include <thread>

#include "settings/config_link_com.h"
#include "config_test_support.h"
#include "link_test_support.h"
#include "platform/pty.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel_mgr.h"

namespace {

// Tests a link on its own, with the telegram pool and the log started by hand and no device
// manager. The links are locals of the tests, so they are gone before TearDown() counts the
// telegrams.
class LinkComTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    OpenLog();
  }
  void TearDown() override {
    if (TavoLogGet()) TavoLogDestroy();
    // Has to come before TavoTelMgrExit(), which ends the pool being counted.
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    TavoTelMgrExit();
  }
  // Serial settings of device "Dev" with the given kind number on COM<port>.
  std::unique_ptr<CTavoConfigLinkCom> Settings(INT kind, INT port) {
    auto settings = std::make_unique<CTavoConfigLinkCom>(nullptr, "Dev", kind);
    settings->SetNummer(port);
    settings->Read();
    return settings;
  }
  // Shared with the recording threads, which append their starts and stops here. Tests that start
  // several links clear it before each one.
  std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(LinkComTest, AKindThatIsNoSerialKindIsRefusedBeforeAnyPort) {
  platform::PseudoTerminal pty;
  // COM4 really exists for this test, so the closed port below proves that kind 2 was refused
  // before an open was tried, and not that the open failed.
  ASSERT_TRUE(pty.map_as(4));
  auto settings = Settings(2, 4);
  CTavoLinkCom link(settings.get(), RecordingThreads(calls_));
  EXPECT_EQ(link.Init(), 301);
  EXPECT_FALSE(link.Port().is_open());
  EXPECT_TRUE(calls_->empty());
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CTavoLinkCom::Init(): invalid link type; Link-Nr.4"), std::string::npos) << log;
}

TEST_F(LinkComTest, AMissingPortGives300AndItsStopReportsTheThreadsNotStarted) {
  // No pseudo terminal is mapped to COM99, so opening the port fails and Init() gives up before it
  // makes a thread. Exit() must still succeed afterwards, because a link is stopped whether or not
  // it started.
  auto settings = Settings(1, 99);
  CTavoLinkCom link(settings.get(), RecordingThreads(calls_));
  EXPECT_EQ(link.Init(), 300);
  EXPECT_TRUE(calls_->empty());
  EXPECT_EQ(link.Exit(), 0);
  // Closing the port that never opened is reported, not failed.
  EXPECT_EQ(link.CloseComPort(), 0);
  const std::string log = ReadLog();
  EXPECT_NE(log.find("CTavoLinkCom::CloseComPort() COM port already closed"), std::string::npos);
  EXPECT_NE(log.find("CTavoLinkCom::OpenComPort(): CreateFile() failed"), std::string::npos) << log;
  EXPECT_NE(log.find("CTavoLinkCom::Init(): interface configuration error"), std::string::npos);
  EXPECT_NE(log.find("CTavoLinkCom::Exit(): sender and receiver not started correctly"), std::string::npos);
}

TEST_F(LinkComTest, StartsTheThreadsOfItsKindOnAConfiguredLineAndStopsThem) {
  WriteFile(kTavoLinkFileName, "[COM6]\nBaudrate=38400\n");
  // Kind 1 runs a sender and a receiver, kind 6 a receiver only. With two threads both are told to
  // end before either is waited for.
  struct Case {
    INT kind;
    std::vector<std::string> calls;
  } cases[] = {
      {1, {"start:ComSenderThread(Dev)", "above", "start:ComReceiverThread(Dev)", "above", "terminate", "terminate",
           "wait", "wait"}},
      {6, {"start:ComReceiverThread(Dev)", "above", "terminate", "wait"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.map_as(6));
    auto settings = Settings(c.kind, 6);
    calls_->clear();
    CTavoLinkCom link(settings.get(), RecordingThreads(calls_));
    ASSERT_EQ(link.Init(), 0);
    EXPECT_EQ(pty.baud_rate(), 38400u);
    if (c.kind == 1) {
      EXPECT_EQ(link.EventTel(0)->eventCode, 2);
    }
    EXPECT_EQ(link.Exit(), 0);
    // Compared only after Exit(), since the expected list covers the start and the stop.
    EXPECT_EQ(*calls_, c.calls);
    EXPECT_FALSE(link.Port().is_open());
    // The port is free again.
    platform::SerialPort again;
    // Opening the port a second time shows that the link released it and did not merely mark it
    // closed.
    EXPECT_TRUE(again.open("COM6"));
  }
}

TEST_F(LinkComTest, AProtocolThreadThatDoesNotStartFailsTheStartWith203) {
  // Otherwise nothing would take a telegram from the send queue and the device's
  // first request would wait for ever.
  WriteFile(kTavoLinkFileName, "[COM7]\nBaudrate=9600\n");
  // The first pass lets the sender fail and the second the receiver; the other thread starts
  // normally and has to be stopped again.
  for (const bool senderFails : {true, false}) {
    SCOPED_TRACE(senderFails);
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.map_as(7));
    auto settings = Settings(1, 7);
    calls_->clear();
    CTavoLinkComThreads threads;
    threads.makeSender = [this, senderFails](CTavoLinkCom&) {
      return std::make_unique<RecordingThread>(calls_, senderFails);
    };
    threads.makeReceiver = [this, senderFails](CTavoLinkCom&) {
      return std::make_unique<RecordingThread>(calls_, !senderFails);
    };
    CTavoLinkCom link(settings.get(), threads);
    EXPECT_EQ(link.Init(), 203);
    EXPECT_FALSE(link.Port().is_open());
    const std::vector<std::string> stopped = {"terminate", "wait", "terminate", "wait"};
    // Guards the end() - 4 below, which would be invalid on a shorter list. Only the last four
    // calls are compared because the calls before them depend on which thread failed.
    ASSERT_GE(calls_->size(), stopped.size());
    EXPECT_EQ(std::vector<std::string>(calls_->end() - 4, calls_->end()), stopped);
    // Queues a telegram on the link whose start failed. Its sender must get 105 and not hang, even
    // though no protocol thread is left to take it.
    WaitingSender sender(link);
    EXPECT_EQ(link.Exit(), 0);
    EXPECT_EQ(sender.Result(), 105);
  }
  EXPECT_NE(ReadLog().find("CTavoLinkCom::Init(): serial protocol thread did not start"), std::string::npos);
}

TEST_F(LinkComTest, TelegramsWaitingAtTheStopAreCompletedWith105AndTheirSendersWake) {
  WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=9600\n");
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(5));
  auto settings = Settings(1, 5);
  CTavoLinkCom link(settings.get(), RecordingThreads(calls_));
  ASSERT_EQ(link.Init(), 0);
  // The link's own event telegram and its marker wait in the queue too.
  link.PutSendTelHead(link.EventTel(3));
  link.WakeSender();
  WaitingSender first(link);
  WaitingSender second(link);
  link.Exit();
  EXPECT_EQ(first.Result(), 105);
  EXPECT_EQ(second.Result(), 105);
  EXPECT_EQ(link.SendQueue().GetCount(), 0);
  // A telegram handed to the stopped link is given back at once.
  WaitingSender late(link);
  EXPECT_EQ(late.Result(), 105);
}

TEST_F(LinkComTest, DeletingALinkWakesItsWaitingSenders) {
  // This link is never started: Init() is not called and no threads are given. Completing the
  // waiting telegram is therefore up to the destructor alone.
  auto settings = Settings(3, 98);
  auto link = std::make_unique<CTavoLinkCom>(settings.get());
  WaitingSender waiting(*link);
  link.reset();
  EXPECT_EQ(waiting.Result(), 105);
}

TEST_F(LinkComTest, BaudrateList) {
  // Indexes 0 to 4 name a rate; the values just outside, -1 and 5, give 0.
  const std::pair<int, DWORD> table[] = {{-1, 0}, {0, 115200}, {1, 57600}, {2, 38400}, {3, 19200}, {4, 9600}, {5, 0}};
  for (const auto& [index, rate] : table) EXPECT_EQ(BaudrateByIndex(index), rate) << index;
}

TEST_F(LinkComTest, TheTraceRingWrapsAfter99) {
  auto settings = Settings(1, 97);
  CTavoLinkCom link(settings.get());
  // NextTraceSlot() returns the current index and then advances it. After 99 calls, which returned
  // 0 to 98, the index is 99; the next call returns 99 and wraps the index to 0.
  for (int i = 0; i < 99; ++i) EXPECT_EQ(link.NextTraceSlot(), i);
  EXPECT_EQ(link.GetTraceIndex(), 99);
  EXPECT_EQ(link.NextTraceSlot(), 99);
  EXPECT_EQ(link.GetTraceIndex(), 0);
}

TEST_F(LinkComTest, ReceiverAndSenderStateLines) {
  auto settings = Settings(1, 97);
  CTavoLinkCom link(settings.get());
  struct Case {
    WORD state;
    BYTE character;
    bool timeout, overrun;
    const char* line;  // null: the slot keeps its text
  } cases[] = {
      {3, 'A', true, false, "Empf\xE4nger: Zustand: 3, Zeichen: 'A' (0x41), TIMEOUT"},
      {4, 0x93, false, true, "Empf\xE4nger: Zustand: 4, Zeichen: '?' (0x93), OVERRUN"},
      {14, 0x02, false, false, "Empf\xE4nger: Zustand: 14, Zeichen: '?' (0x02)"},
      {14, 'x', false, false, "Empf\xE4nger: Zustand: 14, Zeichen: 'x' (0x78)"},
      {5, 'x', false, false, nullptr},
  };
  for (const auto& c : cases) {
    // Read before the call, which moves the index on. It advances even for state 5, which writes
    // no line, so that slot is used up and stays empty. Characters that cannot be printed, such as
    // 0x93 and 0x02, appear as '?' with their code.
    const int slot = link.GetTraceIndex();
    link.TraceReceiverState(c.state, c.character, c.timeout, c.overrun);
    EXPECT_STREQ(link.GetTraceSlot(slot), c.line ? c.line : "") << c.state;
    EXPECT_EQ(link.GetTraceIndex(), slot + 1);
  }
  const int slot = link.GetTraceIndex();
  link.TraceSenderState(7, 2);
  EXPECT_STREQ(link.GetTraceSlot(slot), "Sender: Zustand: 7, Event: 2");
}

TEST_F(LinkComTest, TheDumpWalksDownFromTheIndex) {
  auto settings = Settings(1, 96);
  CTavoLinkCom link(settings.get());
  // Uses up slot 0 without writing to it, so the dump shows it as "-".
  link.NextTraceSlot();
  link.TraceSenderState(1, 9);  // slot 1
  link.DumpStateTrace(platform::SourcePosition::current("here.cpp", 42));
  const std::string log = ReadLog();
  // Two slots are used, so the index is 2 and the dump runs 2, 1, 0, then wraps to 99 and goes
  // down to 3, the slot after the index.
  const auto begin = log.find("Beginn der Aufzeichnung bei 2; Link-Nr.96");
  ASSERT_NE(begin, std::string::npos) << log;
  const auto at = [&](const std::string& text) { return log.find(text, begin); };
  EXPECT_LT(at("  2: -;"), at("  1: Sender: Zustand: 1, Event: 9;"));
  EXPECT_LT(at("  1: Sender"), at("  0: -;"));
  EXPECT_LT(at("  0: -;"), at(" 99: -;"));
  EXPECT_LT(at(" 99: -;"), at("  3: -;"));
  // The position given to DumpStateTrace() is the one the log shows, so the entries point to the
  // caller of the dump.
  EXPECT_NE(log.find("here.cpp;    42;", begin), std::string::npos);
}

}  // namespace

namespace {

TEST_F(LinkComTest, WithoutTheProtocolThreadsAKindDoesNotStart) {
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(8));
  auto settings = Settings(1, 8);
  // Kind 1 needs both threads. With the sender's maker left empty the start is refused with 300,
  // which differs from the 203 of a thread that was made but did not run.
  CTavoLinkComThreads receiverOnly;
  receiverOnly.makeReceiver = RecordingThreads(calls_).makeReceiver;
  CTavoLinkCom link(settings.get(), receiverOnly);
  EXPECT_EQ(link.Init(), 300);
  EXPECT_FALSE(link.Port().is_open());
  EXPECT_NE(ReadLog().find("CTavoLinkCom::Init(): serial protocol not available"), std::string::npos);
}

}  // namespace

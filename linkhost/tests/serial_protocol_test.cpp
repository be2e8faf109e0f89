// The serial block protocol against a simulated device on a pseudo-terminal: the
// block on the line, the dialogues both ways, the baud-rate search, check bytes,
// negative acknowledgements and resets.
#include <chrono>
#include <thread>

#include "links/serial/com_protocol.h"
#include "links/serial/com_sender.h"
#include "platform/pty.h"
#include "serial_test_support.h"
#include "testkit/wait.h"

namespace {

using sim::Bytes;

const Bytes kText905405 = {0x90, 0x54, 0x05};

// Block start, text, block end and check byte.
std::string Block(const std::string& text) {
  char check = 0x03;
  for (char c : text) check ^= c;
  return "\x01" + text + "\x03" + check;
}

TEST_F(SerialLinkTest, ABlockIsStartHexTextEndAndCheckByte) {
  struct Case {
    const char* section;
    std::string block;
  } cases[] = {
      {"Baudrate=19200\n", "\x01" "905405" "\x03\x0E"},
      {"Baudrate=19200\nLrc=0\n", "\x01" "905405" "\x03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    sim::LineOptions options;
    options.lrc = std::string(c.section).find("Lrc=0") == std::string::npos;
    WriteFile(kTavoLinkFileName, std::string("[COM5]\n") + c.section);
    sim::SerialDevice device(core_, sim::LineRole::kDevice, options);
    ASSERT_TRUE(device.Start(5));
    CTavoConfigLinkCom settings(nullptr, "Dev", 1);
    settings.SetNummer(5);
    settings.Read();
    CTavoLinkCom link(&settings, TavoSerialThreads(delivered_.Sink()));
    ASSERT_EQ(link.Init(), 0);
    ClientSend send(link, kText905405);
    EXPECT_EQ(send.Result(), 0);
    // The dialogue: ENQ, ACK, block, ACK.
    EXPECT_EQ(device.FromServer(), "\x05" + c.block);
    EXPECT_EQ(device.FromDevice(), "\x06\x06");
    link.Exit();
  }
}

TEST_F(SerialLinkTest, ARequestIsAnsweredThroughTheDevicesOwnDialogue) {
  Start(1);
  const Bytes request = sim::TelegramBuilder(0x0120, 1, 5).Word(0).Build();
  ClientSend send(*link_, request);
  EXPECT_EQ(send.Result(), 0);
  ASSERT_TRUE(delivered_.WaitFor(1));
  EXPECT_EQ(sim::ToHex(delivered_.Get()[0]), "9077050101200000");
  ASSERT_TRUE(device_->WaitIdle(3000));
  // Server: ENQ, its block, ACK to the device's ENQ, ACK to the device's block;
  // device: the same the other way round.
  EXPECT_EQ(device_->FromServer(), "\x05" + Block(sim::ToHex(request)) + "\x06\x06");
  EXPECT_EQ(device_->FromDevice(), "\x06\x06\x05" + Block("9077050101200000"));
}

TEST_F(SerialLinkTest, ASilentDeviceGetsEighteenEnquiriesOverTheSearchAndTheRateIsRestored) {
  Start(1);
  core_.SetSilent(true);
  const std::string before = ReadFile(kTavoLinkFileName);
  ClientSend send(*link_, kText905405);
  EXPECT_EQ(send.Result(), 105);
  // Three enquiries at the configured rate, then three at each rate of the list
  // (the rate of each is read as the device takes it, so a late read may see the
  // next one: compare the order of the rates and the count).
  std::vector<std::uint32_t> rates;
  for (const auto& b : device_->Line()) {
    if (b.fromServer && b.value == 0x05 && (rates.empty() || rates.back() != b.baud)) rates.push_back(b.baud);
  }
  EXPECT_EQ(rates, (std::vector<std::uint32_t>{19200, 115200, 57600, 38400, 19200, 9600}));
  EXPECT_EQ(device_->FromServer(), std::string(18, '\x05'));
  // The sender restores the configured rate after it has completed the telegram.
  EXPECT_TRUE(testkit::WaitUntil([&] {
    platform::SerialSettings line;
    return link_->Port().get_state(&line) && line.baud_rate == 19200u;
  }));
  EXPECT_EQ(ReadFile(kTavoLinkFileName), before);
  // The sender's own entries tell exactly how many enquiries went at each rate.
  link_->Exit();
  const std::string log = ReadLog();
  std::vector<std::pair<std::string, int>> perRate = {{"19200", 0}};
  for (size_t at = 0; (at = log.find("Se", at)) != std::string::npos; ++at) {
    if (log.compare(at, 16, "SendSerial(0x05 ") == 0) ++perRate.back().second;
    if (log.compare(at, 12, "SetBaudrate(") == 0) {
      const size_t close = log.find(')', at);
      if (log.compare(close, 5, "): ok") == 0) perRate.emplace_back(log.substr(at + 12, close - at - 12), 0);
    }
  }
  EXPECT_EQ(perRate, (std::vector<std::pair<std::string, int>>{
                         {"19200", 3}, {"115200", 3}, {"57600", 3}, {"38400", 3}, {"19200", 3}, {"9600", 3}, {"19200", 0}}));
}

TEST_F(SerialLinkTest, ARateFoundByTheSearchIsStoredAndNotSearchedAgain) {
  Start(1);
  core_.SetOnlyBaud(38400);
  ClientSend first(*link_, kText905405);
  EXPECT_EQ(first.Result(), 0);
  EXPECT_NE(ReadFile(kTavoLinkFileName).find("Baudrate=38400"), std::string::npos) << ReadFile(kTavoLinkFileName);
  // The rate is fixed now: a device gone silent gets three enquiries at 38400.
  core_.SetSilent(true);
  device_->ClearLine();
  ClientSend second(*link_, kText905405);
  EXPECT_EQ(second.Result(), 105);
  std::vector<std::uint32_t> rates;
  for (const auto& b : device_->Line()) {
    if (b.fromServer && b.value == 0x05) rates.push_back(b.baud);
  }
  EXPECT_EQ(rates, (std::vector<std::uint32_t>{38400, 38400, 38400}));
  // Each unanswered enquiry is a read time-out of the receiver.
  link_->Exit();
  const std::string log = ReadLog();
  EXPECT_NE(log.find("RecSerial() -> LNK_TIMEOUT_E"), std::string::npos);
}

TEST_F(SerialLinkTest, AWrongCheckByteIsRejectedAndTheBlockTakenWhenSentAgain) {
  Start(1);
  core_.SetWrongCheckBytes(1);
  core_.QueueAlive();
  ASSERT_TRUE(delivered_.WaitFor(1));
  ASSERT_TRUE(device_->WaitIdle(3000));
  EXPECT_EQ(delivered_.Get().size(), 1u);
  EXPECT_EQ(sim::ToHex(delivered_.Get()[0]), "906C0100A20000000000");
  // ACK to the enquiry, NAK to the damaged block, ACK to the good one.
  EXPECT_EQ(device_->FromServer(), "\x06\x15\x06");
}

TEST_F(SerialLinkTest, FourWrongCheckBytesGetThreeNaksAndAReset) {
  Start(1);
  core_.SetWrongCheckBytes(4);
  core_.QueueAlive();
  // After the reset the device starts over with an enquiry and its block gets in.
  ASSERT_TRUE(delivered_.WaitFor(1, 10000));
  ASSERT_TRUE(device_->WaitIdle(3000));
  EXPECT_EQ(delivered_.Get().size(), 1u);
  EXPECT_EQ(device_->FromServer(), "\x06\x15\x15\x15\x06\x06");
  link_->Exit();
  const std::string log = ReadLog();
  EXPECT_NE(log.find("Empf\xE4nger, Zustand 14: Unerwartes Zeichen"), std::string::npos);
  EXPECT_NE(log.find("Beginn der Aufzeichnung bei"), std::string::npos);
}

TEST_F(SerialLinkTest, ADeviceThatNeverAcknowledgesABlockFailsTheTelegramWith105) {
  Start(1);
  core_.SetIgnoreBlocks(true);
  ClientSend send(*link_, kText905405);
  EXPECT_EQ(send.Result(), 105);
  const std::string fromServer = device_->FromServer();
  size_t blocks = 0;
  for (char c : fromServer) blocks += c == '\x01';
  EXPECT_EQ(blocks, static_cast<size_t>(CComSender::kMaxBlockSends));
  // The link goes on: the next telegram gets through.
  core_.SetIgnoreBlocks(false);
  ClientSend next(*link_, kText905405);
  EXPECT_EQ(next.Result(), 0);
}

TEST_F(SerialLinkTest, WithoutEnquiryABlockIsAcknowledgedOrFailsAfterThreeSends) {
  Start(1, sim::LineRole::kDevice, 5, "Baudrate=19200\nDialog=2\n");
  ClientSend send(*link_, kText905405);
  EXPECT_EQ(send.Result(), 0);
  EXPECT_EQ(device_->FromServer(), Block("905405"));
  core_.SetSilent(true);
  device_->ClearLine();
  ClientSend lost(*link_, kText905405);
  EXPECT_EQ(lost.Result(), 105);
  EXPECT_EQ(device_->FromServer(), Block("905405") + Block("905405") + Block("905405"));
}

TEST_F(SerialLinkTest, EventsPostedTwiceWhileQueuedAreQueuedOnce) {
  WriteFile(kTavoLinkFileName, "[COM5]\n");
  CTavoConfigLinkCom settings(nullptr, "Dev", 1);
  settings.SetNummer(5);
  settings.Read();
  CTavoLinkCom link(&settings);
  for (int i = 0; i < TAVO_EVENT_TELS; ++i) link.EventTel(i)->eventCode = static_cast<SHORT>(i < 2 ? 2 - i : i + 1);
  EXPECT_TRUE(ComPostEvent(link, SND_EV_TIMEOUT));
  EXPECT_FALSE(ComPostEvent(link, SND_EV_TIMEOUT));
  EXPECT_TRUE(ComAskEvent(link, SND_EV_PC_EACK));
  EXPECT_FALSE(ComPostEvent(link, SND_EV_PC_EACK)) << "waiting in the send queue";
  EXPECT_EQ(link.GetResponse(1), ComEventTel(link, SND_EV_TIMEOUT));
  EXPECT_EQ(link.GetResponse(1), nullptr);
  EXPECT_TRUE(ComPostEvent(link, SND_EV_TIMEOUT)) << "taken out, it may be posted again";
  EXPECT_EQ(link.GetSendTel(1), ComEventTel(link, SND_EV_PC_EACK));
}

// The receiver fed by hand, with no sender running: its looks into the queues need
// not wait.
TEST_F(SerialLinkTest, AnUnexpectedCharacterInABlockDropsQueuedEventsButKeepsTheClientTelegram) {
  WriteFile(kTavoLinkFileName, "[COM5]\n");
  CTavoConfigLinkCom settings(nullptr, "Dev", 1);
  settings.SetNummer(5);
  settings.Read();
  CTavoLinkCom link(&settings);
  for (SHORT code = 1; code <= TAVO_EVENT_TELS; ++code) ComEventTel(link, code)->eventCode = code;
  CComReceiver receiver;
  receiver.SetLink(&link);
  receiver.SetDeliver(delivered_.Sink());
  receiver.SetQueueWait(0);
  receiver.Begin();

  receiver.Feed(settings.GetAufforderungszeichen(), false);
  ASSERT_EQ(receiver.GetState(), 11);
  EXPECT_EQ(link.GetSendTel(0), ComEventTel(link, SND_EV_PC_EACK)) << "the enquiry is answered";
  CTavoTel client;
  client.eventCode = SND_EV_TEL;
  link.PutSendTel(&client);
  receiver.Feed(settings.GetBlockanfangszeichen(), false);
  ASSERT_EQ(receiver.GetState(), 13);
  ComPostEvent(link, SND_EV_TIMEOUT);
  ComAskEvent(link, SND_EV_PC_MNAK);

  receiver.Feed(0x02, false);
  EXPECT_EQ(receiver.GetState(), 11);
  EXPECT_EQ(link.GetResponse(0), nullptr) << "responses dropped";
  EXPECT_EQ(link.GetSendTel(0), &client) << "the event ahead of it dropped, the client telegram kept";
  EXPECT_EQ(link.GetSendTel(0), nullptr);
  EXPECT_TRUE(delivered_.Get().empty());
}

}  // namespace

namespace {

TEST_F(SerialLinkTest, AReadEndedByTheStopIsATimeOutAndKeepsNoCharacter) {
  WriteFile(kTavoLinkFileName, "[COM5]\n");
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(5));
  CTavoConfigLinkCom settings(nullptr, "Dev", 3);
  settings.SetNummer(5);
  settings.Read();
  CTavoLinkCom link(&settings);
  ASSERT_EQ(link.OpenComPort(), 0);
  CComReceiver receiver;
  receiver.SetLink(&link);
  BYTE character = 'x';
  std::thread stop([&] {
    // The stop comes while the read waits in the port.
    EXPECT_TRUE(testkit::WaitUntil([&] { return link.Port().reading(); }));
    link.Port().cancel();
  });
  EXPECT_EQ(receiver.RecSerial(&character, -1), 306);
  stop.join();
  EXPECT_EQ(character, 'x');
  link.CloseComPort();
}

}  // namespace

// A block the device sends correctly (so it is acknowledged) but whose text
// cannot become a telegram is logged and dropped; nothing reaches the device
// layer and the line goes on.
TEST_F(SerialLinkTest, AnAcknowledgedBlockThatIsNoTelegramIsDroppedWithItsEntry) {
  struct Case {
    const char* label;
    const char* section;  // the link file's port section
    std::string text;     // the block's text
    const char* entry;
  };
  const Case cases[] = {
      {"LowerCaseHex", "Baudrate=19200\n", "90540a", "HexBuffer konnte nicht erstellt werden"},
      {"OddLength", "Baudrate=19200\n", "90540", "HexBuffer konnte nicht erstellt werden"},
      {"UnknownConverter", "Baudrate=19200\nKonverter=2\n", "905405", "Unbekannter Konverter ausgew\xE4hlt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t logFrom = Log().size();
    Start(1, sim::LineRole::kRawText, 5, c.section);
    char check = 0x03;
    for (char ch : c.text) check = static_cast<char>(check ^ ch);
    device_->WriteRaw("\x05");
    ASSERT_TRUE(device_->WaitForServerBytes(0x06, 1, 3000));
    device_->WriteRaw("\x01" + c.text + "\x03" + check);
    ASSERT_TRUE(device_->WaitForServerBytes(0x06, 2, 3000));
    EXPECT_TRUE(testkit::WaitUntil([&] { return Log().find(c.entry, logFrom) != std::string::npos; }));
    EXPECT_TRUE(delivered_.Get().empty());
    link_->Exit();
    link_.reset();
    device_.reset();
  }
}

// The modem link against a simulated Hayes modem with a device behind it: the
// dial-up dialogue on the line, the block protocol over the connection, the
// hang-up, dialogue failures and the modem pool.
#include <thread>

#include "settings/config_modem.h"
#include "testkit/wait.h"
#include "serial_test_support.h"
#include "links/tavo_link_factory.h"
#include "links/serial/tavo_link_modem.h"

namespace {

// A modem link whose device number is given by the test.
class DialingLink : public CTavoLinkModem {
 public:
  DialingLink(CTavoConfigLinkModem* settings, CTavoModem* modem, std::string number, CComReceiver::Deliver deliver)
      : CTavoLinkModem(settings, modem, TavoSerialThreads(std::move(deliver))), number_(std::move(number)) {}

 protected:
  std::string GetDialNumber() const override { return number_; }

 private:
  std::string number_;
};

class ModemLinkTest : public SerialLinkTest {
 protected:
  // The modem's answer time in seconds: the dialogues that succeed get room for a
  // loaded machine; the failure cases keep 1 s, as they wait it out.
  void WriteModemFile(const std::string& general = "", int responseTime = 1) {
    WriteFile(kTavoModemFileName,
              "[GENERAL]\nresponsetime=" + std::to_string(responseTime) +
                  "\ndialtimeout=2\npredial=E0\nlogmessages=1\n" + general +
                  "[Modem_1]\nport=7\npredial=S0=0\nsilentdelay=50\nhookoffdelay=10\nposthook=Z\n");
    WriteFile(kTavoLinkFileName, "[COM7]\nBaudrate=19200\n");
  }
  std::unique_ptr<CTavoModem> PoolModem() {
    auto settings = std::make_unique<CTavoConfigModem>(1);
    settings->Read();
    return std::make_unique<CTavoModem>(std::move(settings));
  }
  CTavoConfigLinkModem settings_{nullptr, "Dev", 8};
};

TEST_F(ModemLinkTest, DialsRunsTheBlockProtocolAndHangsUp) {
  WriteModemFile("", 5);
  sim::SerialDevice modem(core_, sim::LineRole::kModem);
  ASSERT_TRUE(modem.Start(7));
  auto entry = PoolModem();
  DialingLink link(&settings_, entry.get(), "DT5551234", delivered_.Sink());
  ASSERT_EQ(link.Init(), 0);
  EXPECT_EQ(modem.ModemCommands(), (std::vector<std::string>{"AT", "ATE0", "ATS0=0", "ATDT5551234"}));
  EXPECT_EQ(modem.FromServer(), "AT\r\nATE0\r\nATS0=0\r\nATDT5551234\r\n");
  EXPECT_EQ(link.GetLineEnd(), 0x0A) << "learnt from the CR LF answer";
  EXPECT_TRUE(modem.Connected());

  modem.ClearLine();
  const sim::Bytes request = sim::TelegramBuilder(0x0120, 1, 5).Word(0).Build();
  ClientSend send(link, request);
  EXPECT_EQ(send.Result(), 0);
  ASSERT_TRUE(delivered_.WaitFor(1));
  EXPECT_EQ(sim::ToHex(delivered_.Get()[0]), "9077050101200000");
  ASSERT_TRUE(modem.WaitIdle(3000));
  EXPECT_EQ(modem.FromServer().substr(0, 2), "\x05\x01");

  modem.ClearLine();
  EXPECT_EQ(link.Exit(), 0);
  // The hang-up's last bytes may still be on their way to the modem when Exit returns.
  testkit::WaitUntil([&] { return modem.FromServer() == "+++ATH0\r\nATZ\r\n"; }, 5000);
  EXPECT_EQ(modem.FromServer(), "+++ATH0\r\nATZ\r\n");
  EXPECT_EQ(modem.HangUps(), 1);
  EXPECT_FALSE(modem.Connected());
  const std::string log = ReadLog();
  EXPECT_NE(log.find(" MODEM_1 ->: ATDT5551234\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" MODEM_1 <-: CONNECT 9600\r\n"), std::string::npos);
}

TEST_F(ModemLinkTest, DialogueFailuresFailTheStartWith300) {
  struct Case {
    const char* name;
    sim::ModemOptions modem;
    std::string message;
  } cases[] = {
      {"busy", {"BUSY", true, false, true, ""}, "MODEM_1: CTavoLinkModem::AfterOpenComPort(): Failure during dialing the number!"},
      {"no answer", {"CONNECT", true, false, false, ""}, "MODEM_1: CTavoLinkModem::AfterOpenComPort(): Modem doesn't response!"},
      {"echoing", {"CONNECT", true, true, true, ""}, "MODEM_1: CTavoLinkModem::AfterOpenComPort(): Modem doesn't response!"},
      {"general pre-dial refused", {"CONNECT", true, false, true, "E0"},
       "MODEM_1: CTavoLinkModem::AfterOpenComPort(): Failure in global pre-dial string!"},
      {"own pre-dial refused", {"CONNECT", true, false, true, "S0=0"},
       "MODEM_1: CTavoLinkModem::AfterOpenComPort(): Failure in pre-dial string!"},
  };
  WriteModemFile();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SerialDevice modem(core_, sim::LineRole::kModem, {}, c.modem);
    ASSERT_TRUE(modem.Start(7));
    auto entry = PoolModem();
    DialingLink link(&settings_, entry.get(), "DT1", delivered_.Sink());
    EXPECT_EQ(link.Init(), 300);
    EXPECT_FALSE(link.Port().is_open());
    link.Exit();
    // The failure is an entry of its own line: whatever is logged next starts a new one.
    const std::string log = ReadLog();
    EXPECT_NE(log.find(c.message + "\r\n"), std::string::npos) << log;
    OpenLog();
  }
}

TEST_F(ModemLinkTest, ThePoolLendsItsModemToASecondDeviceOnlyAfterTheFirstReleasedIt) {
  WriteModemFile("", 5);
  sim::SerialDevice modem(core_, sim::LineRole::kModem);
  ASSERT_TRUE(modem.Start(7));
  CTavoLinkFactory factory;
  TavoRegisterSerialLinks(factory);
  CTavoConfigLinkModem first(nullptr, "A", 8);
  CTavoConfigLinkModem second(nullptr, "B", 8);
  CTavoLink* linkA = nullptr;
  CTavoLink* linkB = nullptr;
  ASSERT_EQ(factory.CreateLink(&first, &linkA), 0);
  EXPECT_EQ(factory.CreateLink(&second, &linkB), 114);
  EXPECT_EQ(linkB, nullptr);
  EXPECT_EQ(factory.ReleaseLink(linkA), 0);
  EXPECT_EQ(modem.HangUps(), 0) << "never dialled: no number";
  ASSERT_EQ(factory.CreateLink(&second, &linkB), 0);
  EXPECT_EQ(factory.ReleaseLink(linkB), 0);
  // The second start's check comes after the first link's hang-up sequence.
  const auto commands = modem.ModemCommands();
  const auto firstHangUp = std::find(commands.begin(), commands.end(), "ATH0");
  ASSERT_NE(firstHangUp, commands.end());
  EXPECT_NE(std::find(firstHangUp, commands.end(), "AT"), commands.end());
}

}  // namespace

// The hang-up's command strings: a refused general post-hook string ends the
// hang-up before the modem's own; a refused own one is written as well.
TEST_F(ModemLinkTest, RefusedPostHookStringsAreWrittenAndTheLinkStillStops) {
  struct Case {
    const char* name;
    std::string general;  // extra keys of the general section
    const char* refused;
    std::string message;
    std::string hangUp;  // what the hang-up writes to the modem
  } cases[] = {
      {"general", "posthook=Y\n", "Y", "MODEM_1: CTavoLinkModem::BeforeCloseComPort(): Failure in global post hook string!",
       "+++ATH0\r\nATY\r\n"},
      {"own", "", "Z", "MODEM_1: CTavoLinkModem::BeforeCloseComPort(): Failure in post hook string!",
       "+++ATH0\r\nATZ\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteModemFile(c.general, 5);
    sim::SerialDevice modem(core_, sim::LineRole::kModem, {}, {"CONNECT 9600", true, false, true, c.refused});
    ASSERT_TRUE(modem.Start(7));
    auto entry = PoolModem();
    DialingLink link(&settings_, entry.get(), "DT1", delivered_.Sink());
    ASSERT_EQ(link.Init(), 0);
    modem.ClearLine();
    EXPECT_EQ(link.Exit(), 0);
    EXPECT_FALSE(link.Port().is_open());
    testkit::WaitUntil([&] { return modem.FromServer() == c.hangUp; }, 5000);
    EXPECT_EQ(modem.FromServer(), c.hangUp);
    const std::string log = ReadLog();
    EXPECT_NE(log.find(c.message + "\r\n"), std::string::npos) << log;
    OpenLog();
  }
}

// LumoDevice's connection to the server: creation and its retries, the device
// open, the exchange's results and aborts, the lock released before close.
#include <gtest/gtest.h>

#include "tests/device_fixture.h"

using namespace lumopmon_test;

// The fake server refuses as many creations as `denials` says, and openServer() tries again while
// its time allows. With 1000 denials the fixture's settings are used up after 6 creations, giving
// 2030; with 3 the fourth creation succeeds.
TEST_F(DeviceTest, AccessDeniedIsRetriedUntilTheTimeOutThen2030) {
  registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
  struct Case {
    int denials;
    int result;
    int creations;
  } cases[] = {
      {1000, 2030, 1 + 50 / 10},  // DeviceOpenTimeout 50 / DeviceOpenDelay 10 further tries
      {3, 0, 4},
  };
  for (const Case& c : cases) {
    table_.creations = 0;
    table_.denials = c.denials;
    LumoDevice d(80160, nullptr);
    EXPECT_EQ(d.openServer(), c.result) << c.denials;
    EXPECT_EQ(table_.creations, c.creations) << c.denials;
  }
  // Category 7 has no server class, so the same 2030 comes without one creation.
  LumoDevice other(7, nullptr);
  table_.creations = 0;
  EXPECT_EQ(other.openServer(), 2030);
  EXPECT_EQ(table_.creations, 0) << "an unknown category creates nothing";
}

// Only the compact server's class is registered. If both categories led to one class, the two
// results would be equal.
TEST_F(DeviceTest, EachCategoryReachesItsOwnServerClass) {
  compact_ = std::make_unique<FakeServerRegistration<FakeCompactServer>>(CLSID_SlimhostCommunication, &table_);
  LumoDevice lumo58(58, nullptr);
  EXPECT_EQ(lumo58.openServer(), 0);
  LumoDevice lumo80(80160, nullptr);
  EXPECT_EQ(lumo80.openServer(), 2030) << "the main server's class is not registered";
}

// Each answer pairs the call's HRESULT with the state it reports. State 5 under S_OK is the
// server's own refusal and is not retried. After E_FAIL the next try uses a new server object, so
// creations rise with the opens.
TEST_F(DeviceTest, OpenTriesAndTheirEnd) {
  registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
  struct Case {
    std::vector<OpenAnswer> answers;
    int result;
    size_t opens;
    int creations;
  } cases[] = {
      {{{S_OK, 5}}, 2040, 1, 1},                                                 // a refusal ends at once
      {{{E_FAIL, 0}, {E_FAIL, 0}, {E_FAIL, 0}}, 2040, 3, 3},                    // object-layer failures: 3 tries
      {{{E_FAIL, 0}, {S_OK, 0}}, 0, 2, 2},                                        // the server is made again
  };
  for (Case& c : cases) {
    table_.calls.clear();
    table_.creations = 0;
    table_.opens.assign(c.answers.begin(), c.answers.end());
    LumoDevice d(80160, nullptr);
    EXPECT_EQ(d.openDevice(u"P1"), c.result);
    EXPECT_EQ(table_.callsOf("Open").size(), c.opens);
    EXPECT_EQ(table_.creations, c.creations);
    EXPECT_EQ(d.isOpen(), c.result == 0);
  }
}

// The telegram is a 4-byte header, the code A2 04 and a 32-bit value: 10 bytes, the count in the
// prefix C10A0. The bytes contain zeros, so telHex() takes the length from that prefix and not
// from a terminator.
TEST_F(DeviceTest, ReadRequestCrossesAsComStringAndBytes) {
  LumoDevice& d = openDevice();
  table_.replies.push_back(valueL(0xA204, 0x1234));
  ASSERT_EQ(d.reserve(), 0);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(comPrefix(sent[0]), "C10A0");
  EXPECT_EQ(telHex(sent[0]), "90 6C 00 00 A2 04 00 00 00 00");
  EXPECT_EQ(sent[0].arg, 3 * 5000) << "reserve waits three device time-outs";
  EXPECT_EQ(d.lockHandle(), 0x1234u);
}

// A receive error of 104 gives 3000 and 105 gives 2060, unless the abort fails too, which turns
// the time-out into 2000. The abort belongs to a request that is out without a reply: a refused
// send has nothing to cancel, and with a wrong code (3212 for 3203) the reply has already arrived.
TEST_F(DeviceTest, ExchangeFailuresAbortAndMapTheirResults) {
  struct Case {
    const char* what;
    LONG sendResult;
    ReplyAnswer reply;
    HRESULT abortHr;
    int result;
    size_t aborts;
  } cases[] = {
      {"time-out", 0, failure(104), S_OK, 3000, 1},
      {"other receive error", 0, failure(105), S_OK, 2060, 1},
      {"abort fails in the object layer", 0, failure(104), E_FAIL, 2000, 1},
      {"send refused", 105, valueL(0x3203, 0), S_OK, 2060, 0},
      {"other reply code", 0, valueL(0x3212, 5), S_OK, 2020, 0},
  };
  LumoDevice& d = openDevice();
  const size_t before = liveTelegrams();
  for (const Case& c : cases) {
    table_.calls.clear();
    // The queue is replaced as a whole, so a reply that a refused send leaves unread cannot answer
    // the next case.
    table_.replies = {c.reply};
    table_.sendResult = c.sendResult;
    table_.abortHr = c.abortHr;
    DWORD status = 0;
    EXPECT_EQ(d.queryStatus(&status), c.result) << c.what;
    auto aborts = table_.callsOf("Abort");
    EXPECT_EQ(aborts.size(), c.aborts) << c.what;
    if (!aborts.empty()) {
      EXPECT_EQ(aborts[0].arg, 3) << "the request's receive handle";
    }
    EXPECT_EQ(liveTelegrams(), before) << c.what << ": no telegram is left behind";
  }
}

// The server's process died while the request was out: the receive and the abort
// fail in the object layer with a lost connection. That is no communication (not
// a general failure, which the job handler holds as the printer's refusal), and
// the next open reaches a new server object.
TEST_F(DeviceTest, AServerGoneDuringARequestIsNoCommunicationAndTheNextOpenReachesANewServer) {
  LumoDevice& d = openDevice();
  table_.replies = {failure(104)};
  // The abort's HRESULT decides here: after the same 104, S_OK would give 3000 and E_FAIL 2000.
  table_.abortHr = RPC_E_DISCONNECTED;
  DWORD status = 0;
  EXPECT_EQ(d.queryStatus(&status), 2060);
  EXPECT_EQ(table_.callsOf("Abort").size(), 1u);
  EXPECT_FALSE(d.isOpen());
  EXPECT_EQ(d.queryStatus(&status), 2060) << "no call through the lost connection";
  EXPECT_EQ(requests().size(), 1u);

  table_.abortHr = S_OK;
  table_.creations = 0;
  // One creation shows that the lost server object was dropped; after a plain closeDevice() the
  // same open creates none.
  ASSERT_EQ(d.openDevice(u"P1"), 0);
  EXPECT_EQ(table_.creations, 1);
  table_.replies = {valueL(0x3203, 7)};
  EXPECT_EQ(d.queryStatus(&status), 0);
  EXPECT_EQ(status, 7u);
}

TEST_F(DeviceTest, NoServerAfterAFailedOpenAnswers2060WithoutACall) {
  registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
  table_.opens = {{S_OK, 5}};
  LumoDevice d(80160, nullptr);
  ASSERT_EQ(d.openDevice(u"P1"), 2040);
  DWORD status = 0;
  EXPECT_EQ(d.queryStatus(&status), 2060);
  EXPECT_TRUE(requests().empty());
}

// The lock is given back by a telegram, which needs the open device, so it has to go out before
// Close. lockedDevice() has cleared the record, so calls[0] is that telegram: code A2 05, then the
// handle 0x1234.
TEST_F(DeviceTest, DestructionUnlocksBeforeClosing) {
  lockedDevice();
  device_.reset();
  auto ops = table_.ops();
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0], "SendRequest");
  EXPECT_EQ(ops[2], "Close");
  EXPECT_EQ(telHex(table_.calls[0]), "D0 6C 00 00 A2 05 00 00 12 34");
}

TEST_F(DeviceTest, CloseDeviceKeepsTheServerForTheNextOpen) {
  LumoDevice& d = openDevice();
  EXPECT_EQ(d.closeDevice(), 0);
  EXPECT_EQ(d.closeDevice(), 0);
  EXPECT_EQ(table_.callsOf("Close").size(), 1u) << "a closed device is not closed again";
  table_.creations = 0;
  EXPECT_EQ(d.openDevice(u"P1"), 0);
  EXPECT_EQ(table_.creations, 0);
}

// The server's figure is reduced before use, 1000 to 900. When the query fails, neither an error
// nor the earlier 900 is returned.
TEST_F(DeviceTest, TelMaxSizeFromDeviceInformation) {
  LumoDevice& d = openDevice();
  table_.infoValue = 1000;
  EXPECT_EQ(d.getTelMaxSize(), 900);
  EXPECT_EQ(table_.callsOf("GetDeviceInformation").at(0).arg, 1);
  table_.infoFails = true;
  EXPECT_EQ(d.getTelMaxSize(), 125) << "the serial link's size when the server cannot tell";
}

TEST_F(DeviceTest, FailedApartmentMakesEveryCommandAnswer2010) {
  // The failure is switched on for the constructor alone. The device keeps the outcome, so its
  // commands answer 2010 even after initialisation would work again.
  platform::com::set_initialize_failure(E_FAIL);
  LumoDevice d(80160, nullptr);
  platform::com::set_initialize_failure(S_OK);
  EXPECT_EQ(d.getInitError(), 2000);
  DWORD v = 0;
  EXPECT_EQ(d.reserve(), 2010);
  EXPECT_EQ(d.queryStatus(&v), 2010);
  EXPECT_EQ(d.sendCommand(u"GL5F", u"1"), 2010);
}

// Each way the connection or an exchange fails leaves its own line in the port log.
TEST_F(DeviceTest, ConnectionAndExchangeFailuresAreLoggedWithTheirTexts) {
  registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
  // Unlike the fixture's logOf(), this passes on a device that is not yet open, so the connection
  // steps themselves are logged.
  auto logOfNew = [&](LONG category, auto step) {
    TestLog log("new" + std::to_string(++logs_));
    {
      // The inner scope destroys the device before text() stops the writer, so lines from its
      // destructor still reach the file.
      LumoDevice d(category, log.get());
      step(d);
    }
    return log.text();
  };
  table_.denials = 1000;
  std::string text = logOfNew(80160, [](LumoDevice& d) { EXPECT_EQ(d.openServer(), 2030); });
  table_.denials = 0;
  EXPECT_NE(text.find("; CoCreateInstance() returned E_ACCESSDENIED, will retry in 1 second...\r\n"), std::string::npos);
  EXPECT_NE(text.find("; CoCreateInstance() returned E_ACCESSDENIED again, leaving now...\r\n"), std::string::npos);
  text = logOfNew(7, [](LumoDevice& d) { EXPECT_EQ(d.openServer(), 2030); });
  EXPECT_NE(text.find("; CoCreateInstance() failed, rc=0x80004002\r\n"), std::string::npos) << text;
  table_.opens = {{S_OK, 5}};
  text = logOfNew(80160, [](LumoDevice& d) { EXPECT_EQ(d.openDevice(u"P1"), 2040); });
  EXPECT_NE(text.find("; Open() failed with lState=5\r\n"), std::string::npos) << text;
  table_.opens = {{E_FAIL, 0}, {E_FAIL, 0}, {E_FAIL, 0}};
  text = logOfNew(80160, [](LumoDevice& d) { EXPECT_EQ(d.openDevice(u"P1"), 2040); });
  for (const char* left : {"3", "2", "1"})
    EXPECT_NE(text.find(std::string("; Open() failed ... ") + left + " tries left\r\n"), std::string::npos) << text;
  platform::com::set_initialize_failure(E_FAIL);
  // The step is empty because the constructor logs the failure. The line shows E_FAIL, 0x80004005,
  // as a signed decimal.
  text = logOfNew(80160, [](LumoDevice&) {});
  platform::com::set_initialize_failure(S_OK);
  EXPECT_NE(text.find("; CoInitialize() failed, rc=-2147467259\r\n"), std::string::npos) << text;

  // An abort can fail in two ways, each with its own line: the call succeeds but reports a status
  // (9), or the call itself returns a failed HRESULT.
  struct Case {
    const char* what;
    LONG sendResult;
    ReplyAnswer reply;
    HRESULT abortHr;
    LONG abortStatus;
    std::vector<std::string> lines;
  } cases[] = {
      {"send refused", 105, valueL(0x3203, 0), S_OK, 0, {"Error sending telegram: 105"}},
      {"time-out", 0, failure(104), S_OK, 0, {"Error while receiving response! err=104"}},
      {"other receive error", 0, failure(105), S_OK, 0, {"Error while Receiving response! err=105"}},
      {"abort refused", 0, failure(104), S_OK, 9, {"Error while aborting! lStatus=9"}},
      {"abort fails", 0, failure(104), E_FAIL, 0, {"DCOM-Error while aborting! hr=-2147467259"}},
      {"other reply code", 0, valueL(0x3212, 5), S_OK, 0, {"Received telegram: 0x3212", "Deleted Received Telegram..."}},
  };
  for (const Case& c : cases) {
    table_.sendResult = c.sendResult;
    table_.abortHr = c.abortHr;
    table_.abortStatus = c.abortStatus;
    text = logOf([&](LumoDevice& d) {
      table_.replies = {c.reply};
      DWORD status = 0;
      d.queryStatus(&status);
    });
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find("; " + line + "\r\n"), std::string::npos) << c.what << "\n" << text;
  }
  // The table keeps these values until they are changed, and the next exchange must complete to
  // reach the acknowledgement check.
  table_.sendResult = 0;
  table_.abortHr = S_OK;
  table_.abortStatus = 0;
  text = logOf([&](LumoDevice& d) {
    // The log prints the words in decimal, the return code signed: 0xFFFE becomes -2, 0x3103
    // becomes 12547 and 0x4A81 becomes 19073.
    table_.replies = {nack(0xFFFE, 0x3103, 0x4A81)};
    EXPECT_EQ(d.setLayoutLength(40), 2000);
  });
  EXPECT_NE(text.find("; Device didn't ack our request! func=12547, ret=-2, debug=19073\r\n"), std::string::npos)
      << text;
}

// Every command's checked reply is freed with its log line, whatever the command's
// own reply check.
TEST_F(DeviceTest, EveryCheckedReplyIsFreedWithItsLogLine) {
  std::size_t exchanges = 0;
  // The fixture's device_ outlives this local log, so the device has to be reset before the test
  // ends.
  TestLog log;
  LumoDevice& d = openDevice(80160, log.get());
  table_.replies = {valueL(0xA204, 0x1234)};
  EXPECT_EQ(d.reserve(), 0);
  const BYTE data[] = {0x83, 0x03, 0x12};
  EXPECT_EQ(d.writePixelRam(408, 80, 0, 1, data, sizeof data), 0);
  EXPECT_EQ(d.writePixelRam(408, 1, data, sizeof data, 1, 0, 1, 40), 0);
  EXPECT_EQ(d.writeLayout(408, 10, 10, 3), 0);
  EXPECT_EQ(d.writePsvPack(), 0);
  EXPECT_EQ(d.writeLabellingPos(3), 0);
  EXPECT_EQ(d.sendCommand(u"GL5F", u"1"), 0);
  DWORD status = 0;
  table_.replies = {valueL(0x3203, 5)};
  EXPECT_EQ(d.queryStatus(&status), 0);
  EXPECT_EQ(d.release(), 0);
  // Counted before the reset. release() has already given the lock back, so destruction adds no
  // exchange and the log must hold exactly these 9 lines.
  exchanges = requests().size();
  device_.reset();
  EXPECT_EQ(exchanges, 9u);
  EXPECT_EQ(log.count("Deleted Received Telegram..."), exchanges);
}

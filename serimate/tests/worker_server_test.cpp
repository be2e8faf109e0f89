// The device worker through the outside communication server, against a scripted
// stand-in of the proxy device: the readable requests of each operation, the
// commands back toward the dialog, the password paths, the reboot's reopen
// attempts on the worker's clock, and the device wrapper's own rules.
#include <gtest/gtest.h>

#include "scripted_device.h"
#include "serimate_test_support.h"

namespace {

using smtest::Command;
using smtest::FakeProxyDevice;
using smtest::Narrow;
using smtest::Wide;

// Keeps one State shared between the test and the FakeProxyDevice that moves into the device
// wrapper, so a test can still set answers and failures and read the calls after giving the device
// away. state is declared before bench because bench's initializer copies the pointer.
class ServerWorkerTest : public ::testing::Test {
 protected:
  ServerWorkerTest()
      : state(std::make_shared<FakeProxyDevice::State>()),
        bench(std::make_unique<nsSerimate::CTavoDevice>(nsSerimate::kModeServer,
                                                        std::make_unique<FakeProxyDevice>(state))) {
    // The name is set once here, which is why the expected opens in the tests below read "open
    // Dev1".
    bench.Run("Control_DeviceName", "Dev1");
  }
  // Takes the recorded calls and empties the list under the state's mutex. A bare Calls()
  // therefore throws away what came before, so that the next check sees one operation alone.
  std::vector<std::string> Calls() {
    std::lock_guard lock(state->mutex);
    auto calls = state->calls;
    state->calls.clear();
    return calls;
  }

  smtest::CapturedLog log;
  std::shared_ptr<FakeProxyDevice::State> state;
  smtest::WorkerBench bench;
};

TEST_F(ServerWorkerTest, ReadSendsReadableListsAndTakesTheFieldsAfterTheCodes) {
  for (const auto& [request, answers] : smtest::kReadAnswers) state->answers[request] = answers;
  const auto posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open Dev1 check=0",
                                               "send ?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02", "receive",
                                               "send ?SL80|0", "receive", "send ?WT20|0", "receive",
                                               "send ?SV21|LX02", "receive", "close"}));
  // The first 13 posted commands are skipped, not compared. From there on the run must post the
  // shared read list and then the three commands that close it.
  std::vector<Command> expected = smtest::kReadPosted;
  expected.insert(expected.end(), {{"ProcessBar_Reset", ""}, {"ProcessBar_SetMarquee", "0"}, {"ReturnCode", "0"}});
  EXPECT_EQ(std::vector<Command>(posted.begin() + 13, posted.end()), expected);
}

TEST_F(ServerWorkerTest, ReadRequestsFollowFirmwareAndSystem) {
  struct Case {
    std::int16_t firmware;
    std::string os;
    std::string firstList;
    bool extended;
  };
  // 1299 against 1300 marks the firmware edge of the extended list, and VRTX gets none even at
  // 1300. Firmware 899 also loses GLE0, GLE1 and GW38 from the first list.
  const Case cases[] = {
      {899, "LINUX", "send ?LV01|GLA8|0|GLA9|0|GLAA|0|LX02", false},
      {1299, "LINUX", "send ?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02", false},
      {1300, "qnx", "send ?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02", true},
      {1300, "VRTX", "send ?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02", false},
  };
  for (const auto& c : cases) {
    state->firmware = c.firmware;
    state->os = c.os;
    Calls();
    const auto posted = bench.Run("Control_Button_ReadDeviceData");
    const auto calls = Calls();
    EXPECT_EQ(calls[1], c.firstList);
    // Open and close make 2 calls and each request adds a send and a receive: three requests give
    // 2 + 6 = 8, and the extended list as a fourth gives 10. The first request is calls[1], right
    // after the open.
    EXPECT_EQ(calls.size(), c.extended ? 10u : 8u) << c.firmware << c.os;
    // Without the extended list the mode is 4; with it and no network configuration, 3.
    EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", c.extended ? "3" : "4"}));
  }
}

TEST_F(ServerWorkerTest, FailedOpenOrSendClearsTheDialogAndReportsTheCode) {
  // One scripted failure covers this run's open; the second run below gets past its open and fails
  // at the send.
  state->openResults = {-12001};
  auto posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, -12001);
  EXPECT_EQ(posted.back(), (Command{"ReturnCode", "-12001"}));
  // Three closing commands follow SwitchControls, hence the fourth from the end.
  EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", "0"}));

  // A failed send must still end in a close, or the device would stay open for the next operation.
  state->sendResult = -15001;
  Calls();
  posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, -15001);
  EXPECT_EQ(Calls().back(), "close");
}

TEST_F(ServerWorkerTest, WriteSendsTheReadableCommandsAndChoosesTheMode) {
  struct Case {
    std::int16_t firmware;
    std::string os;
    std::vector<std::string> sends;
    std::string mode;
  };
  // With the extended list, GLA8, GLA9 and GLAA travel in the third send, after SV22, and are
  // absent from the first. Without it they lead the first send and there is no third. For firmware
  // 899 the first list also ends without LX02. Lower-case "vrtx" must act like "VRTX".
  const Case cases[] = {
      {1300, "LINUX",
       {"send !LV01|GLE0|5|GLE1|6|GW38|1|LX02", "send !SL80|7",
        "send !SV21|ST20|ab|SW28|1|SL30|0|SL31|0|SV22|GLA8|-1062731775|GLA9|-256|GLAA|0|LX02"},
       "5"},
      {1300, "VRTX",
       {"send !LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|GLE0|5|GLE1|6|GW38|1|LX02", "send !SL80|7"}, "4"},
      {899, "LINUX", {"send !LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|", "send !SL80|7"}, "4"},
      // A system that gets no extended list has its addresses in the first one.
      {1300, "vrtx",
       {"send !LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|GLE0|5|GLE1|6|GW38|1|LX02", "send !SL80|7"}, "4"},
  };
  for (const auto& c : cases) {
    state->firmware = c.firmware;
    state->os = c.os;
    bench.SetWriteValues("1");
    Calls();
    const auto posted = bench.Run("Control_Button_WriteDeviceData");
    EXPECT_EQ(bench.result, 0);
    // The whole call list is compared, so a receive after a write, a missing close or a changed
    // order fails as well.
    std::vector<std::string> expected = {"open Dev1 check=0"};
    expected.insert(expected.end(), c.sends.begin(), c.sends.end());
    expected.push_back("close");
    EXPECT_EQ(Calls(), expected) << c.firmware << c.os;
    EXPECT_EQ(posted[2], (Command{"SwitchControls", c.mode}));
  }
}

class ServerPasswordTest : public ServerWorkerTest {
 protected:
  // Builds a stored record with the same CCrypt the test later decrypts with. The random number is
  // passed by address to a local copy, so the caller's value stays as it was.
  std::u16string Record(const std::u16string& password, std::int32_t random) {
    std::u16string record;
    EXPECT_EQ(crypt.CryptText(password, record, &random), 0);
    return record;
  }
  nsKelvUtilities::CCrypt crypt;
};

TEST_F(ServerPasswordTest, RightRecordIsReplacedWithTheNewPasswordAndItsRandomNumber) {
  // The stored record holds "old" while the dialog sends "new"; 4321 is an easily recognised
  // number that must turn up again in the record written back.
  const std::u16string record = Record(u"old", 4321);
  state->answers["?WVDD|WW0C|82|WT25||LX02"] = {"WVDD|WW0C|82|WT25|" + Narrow(record) + "|LX02"};
  const auto posted = bench.Run("Control_Button_GetPasswd", "new");
  EXPECT_EQ(bench.result, 0);
  const auto calls = Calls();
  // Stops the test here if calls are missing, since calls[5] and its substring are read below.
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[1], "send ?WVDD|WW0C|82|WT25||LX02");
  const std::string prefix = "send !WVDD|WW0C|82|WT25|";
  ASSERT_TRUE(calls[5].starts_with(prefix));
  // Cuts the record out from between the prefix and the closing "|LX02", whose 5 characters are
  // the 5 subtracted.
  std::u16string written = Wide(calls[5].substr(prefix.size(), calls[5].size() - prefix.size() - 5));
  std::u16string password;
  std::int32_t random = 0;
  ASSERT_EQ(crypt.DecryptText(written, password, &random), 0);
  EXPECT_EQ(Narrow(password), "new");
  EXPECT_EQ(random, 4321);
  EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                          {"SwitchControls", "2"},
                                          {"SwitchControls", "3"},
                                          {"ProcessBar_SetMarquee", "0"},
                                          {"ReturnCode", "0"}}));
}

TEST_F(ServerPasswordTest, OtherPathsWriteNothing) {
  struct Case {
    std::string name;
    std::int16_t firmware;
    std::string answer;
    int result;
  };
  const std::string overlong(30, 'A');
  // A device with no stored record counts as success, yet nothing is written. The overlong record
  // has 30 characters against the limit of 24 and reports the same code as one that does not
  // decrypt.
  const Case cases[] = {
      {"none stored", 1300, "WVDD|WW0C|82|LX02", 0},
      {"wrong record", 1300, "WVDD|WW0C|82|WT25|garbage|LX02", -10008},
      {"record over 24 characters", 1300, "WVDD|WW0C|82|WT25|" + overlong + "|LX02", -10008},
      {"firmware too old", 1099, "", -10010},
  };
  for (const auto& c : cases) {
    state->firmware = c.firmware;
    state->answers["?WVDD|WW0C|82|WT25||LX02"] = {c.answer};
    Calls();
    bench.Run("Control_Button_GetPasswd", "new");
    EXPECT_EQ(bench.result, c.result) << c.name;
    // Writes start with "!" and queries with "?", so queries are still allowed here.
    for (const auto& call : Calls()) EXPECT_FALSE(call.starts_with("send !")) << c.name;
  }
}

TEST_F(ServerWorkerTest, RebootWaitsThenReopensWithPhysicalCheck) {
  // Two failed opens, then success: 30000 ms pass before the first attempt and 5000 ms after each
  // failure, 40000 ms in all on the bench's clock. The final close shows that the reopened device
  // is not kept open.
  state->openResults = {-12001, -12001, 0};
  const auto posted = bench.Run("Control_Button_Reboot");
  EXPECT_EQ(bench.result, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"reboot", "open Dev1 check=1", "open Dev1 check=1",
                                               "open Dev1 check=1", "close"}));
  EXPECT_EQ(bench.clock.Waits(), (std::vector<std::uint32_t>{30000, 5000, 5000}));
  EXPECT_EQ(posted[2], (Command{"SwitchControls", "0"}));
}

TEST_F(ServerWorkerTest, RebootOfADeviceThatNeverComesBackReportsTheLastFailure) {
  // The fifth code differs from the others so that the result shows which attempt is reported. Six
  // calls are the reboot and five opens, with no close because no open succeeded. The fifth
  // failure is followed by a 5000 ms wait too, which makes six waits.
  state->openResults = {-12001, -12001, -12001, -12001, -12200};
  bench.Run("Control_Button_Reboot");
  EXPECT_EQ(bench.result, -12200);
  EXPECT_EQ(Calls().size(), 6u);
  EXPECT_EQ(bench.clock.Waits(), (std::vector<std::uint32_t>{30000, 5000, 5000, 5000, 5000, 5000}));
}

TEST_F(ServerWorkerTest, StopRequestEndsTheRebootWaits) {
  // The stop takes effect at the first wait, so the reboot command has gone out but no open is
  // tried.
  bench.clock.stopAfter = 0;
  bench.Run("Control_Button_Reboot");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"reboot"}));
}

TEST_F(ServerWorkerTest, WrapperRules) {
  nsSerimate::CTavoDevice& device = *bench.device;
  EXPECT_EQ(device.SendAndReceiveOnePelk(u"?SL80|0"), -15001);  // closed: nothing sent
  // An empty name and a null name have separate codes, and both are turned down before the proxy
  // is called, as the empty call list shows.
  EXPECT_EQ(device.OpenPelk(u"", false), -10008);
  EXPECT_EQ(device.OpenPelk(nullptr, false), -10003);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(device.OpenPelk(u"Dev1", false), 0);
  EXPECT_EQ(device.OpenPelk(u"Dev1", false), 0);  // already open counts as success
  state->sendStatus = 1;                           // neither done nor more answers: no receive
  state->sendResult = 0;
  // Drops the recorded open, so that the send is the one call expected below.
  Calls();
  EXPECT_EQ(device.SendAndReceiveOnePelk(u"?SL80|0"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"send ?SL80|0"}));
}

}  // namespace

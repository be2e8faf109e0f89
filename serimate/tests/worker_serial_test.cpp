// The device worker over a serial line, against the simulated set-up target on a
// pseudo-terminal mapped as COM3: the requests of each operation, the commands
// sent back toward the dialog, the password paths, reboot and time-out.
#include <gtest/gtest.h>

#include "platform/test_root.h"
#include "serimate_test_support.h"
#include "setup_model.h"
#include "setup_target.h"
#include "testkit/wait.h"

namespace {

using smtest::Command;
using smtest::Narrow;
using smtest::Wide;

// Requests with the two address places (characters 4-7) blanked, which the link
// sequence fills in.
std::vector<std::string> Blanked(const std::vector<std::string>& requests) {
  std::vector<std::string> out;
  for (auto r : requests) {
    // The parameter r is a copy, so the recorded requests stay as they are. Requests shorter than
    // 8 characters pass unchanged, because they do not hold both address places.
    // "90540100970C00017800" becomes "9054....970C00017800".
    if (r.size() >= 8) r.replace(4, 4, "....");
    out.push_back(r);
  }
  return out;
}

// The three requests that open a connection. An operation's own requests therefore start at index
// 3, which the tests below rely on when they index or count.
const std::vector<std::string> kOpenQueries = {"9054....970C00017800", "9054....77860001" "3000",
                                               "9077....010C0000"};

std::vector<std::string> WithOpen(std::initializer_list<std::string> requests) {
  std::vector<std::string> out = kOpenQueries;
  out.insert(out.end(), requests);
  return out;
}

// The commands that empty the dialog, in the order they are posted; the tests compare whole
// vectors, so the order counts. Host name and network configuration are cleared with an empty
// text, the others with "0". The MAC address is not among them.
const std::vector<Command> kClearData = {
    {"Control_SetTcpIpAddress", "0"}, {"Control_SetTcpIpSubnet", "0"}, {"Control_SetTcpIpGateway", "0"},
    {"Control_SetHostName", ""},      {"Control_SetNetConf", ""},      {"Control_SetDns1", "0"},
    {"Control_SetDns2", "0"},         {"Control_SetSbusType", "0"},    {"Control_SetAddressBridge", "0"},
    {"Control_SetSystemId", "0"},     {"Control_SetSystemBus", "0"}};

std::vector<Command> Join(std::initializer_list<std::vector<Command>> parts) {
  std::vector<Command> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class SerialWorkerTest : public ::testing::Test {
 protected:
  SerialWorkerTest() : target(model), bench(std::make_unique<nsSerimate::CTavoDevice>(nsSerimate::kModeSerial)) {
    // A gtest ASSERT cannot be used in a constructor, so the result is kept in `started` and each
    // test asserts it first. The target is started as COM3 before the worker is told about port 3.
    started = target.Start(3);
    bench.Run("Control_DeviceName", "COM 3");
    bench.Run("Control_DeviceComPort", "3");
    bench.Run("Control_DeviceComPortConfigFile", root.path() + "/COMPortSettings.ini");
  }
  // Stopped here while the model, the bench and the other members still exist.
  ~SerialWorkerTest() override { target.Stop(); }
  void Script(const std::string& line) {
    std::string error;
    // A failed ASSERT leaves just this helper; the test that called it runs on, but is marked as
    // failed.
    ASSERT_TRUE(target.ApplyScriptLine(line, &error)) << error;
  }

  platform::TestRoot root;
  smtest::CapturedLog log;
  // Declared before the target, which works on this same object: it has to be built first and
  // destroyed later. Tests set device values here and read back what a write changed.
  sim::SetupModel model;
  sim::SetupTarget target;
  smtest::WorkerBench bench;
  bool started = false;
};

TEST_F(SerialWorkerTest, ReadSendsTheListsForTheFirmwareAndReportsValuesAndMode) {
  ASSERT_TRUE(started);
  model.SetNumber("7128", 1);  // network configuration 1: mode 5
  const auto posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, 0);
  // After the item number, a list carries its length in bytes, with the closing 4002 included.
  // Here 0x24 = 36: three addresses of 6 bytes (18), two more items of 6 (12), one of 4 and the 2
  // of 4002. The last request, 7621, holds nothing but 4002 and so has length 2.
  EXPECT_EQ(Blanked(target.Requests()),
            WithOpen({"9051....46010024" "02A80000000002A90000000002AA00000000" "02E00000000002E100000000"
                      "01380000" "4002",
                      "906C....728000000000", "9054....972000000000", "9051....76210002" "4002"}));
  // Characters 4-5 carry the PC's address "01", 6-7 the device's once it answered.
  EXPECT_EQ(target.Requests()[0].substr(4, 4), "0100");
  EXPECT_EQ(target.Requests()[3].substr(4, 4), "0101");
  const auto expected = Join({{{"ProcessBar_SetMarquee", "1"}},
                              kClearData,
                              {{"SwitchControls", "2"},
                               {"Control_SetTcpIpAddress", "-1062731510"},
                               {"Control_SetTcpIpSubnet", "-256"},
                               {"Control_SetTcpIpGateway", "-1062731519"},
                               {"Control_SetSbusType", "2"},
                               {"Control_SetAddressBridge", "0"},
                               {"Control_SetSystemId", "1"},
                               {"Control_SetSystemBus", "1"},
                               {"Control_SetMacAddress", "00:11:22:33:44:55"},
                               {"Control_SetHostName", "setup-target"},
                               {"Control_SetNetConf", "1"},
                               {"Control_SetDns1", "-1062731518"},
                               {"Control_SetDns2", "0"},
                               {"SwitchControls", "5"},
                               {"ProcessBar_Reset", ""},
                               {"ProcessBar_SetMarquee", "0"},
                               {"ReturnCode", "0"}}});
  EXPECT_EQ(posted, expected);
}

TEST_F(SerialWorkerTest, ReadOnOlderFirmwareOrOtherSystemEndsInModeFour) {
  ASSERT_TRUE(started);
  struct Case {
    std::string firmware, os;
    std::string firstList;
    // Whether the additional 7621 list is requested.
    bool extended;
    std::string mode;
  };
  // Firmware 8.99 gets the short first list without 02E0, 02E1 and 0138. The additional list needs
  // both firmware 13.00 and the system name Linux, in either case of letters. The "linux" case
  // still ends in mode 4, because this test leaves 7128 at the model's own value instead of
  // setting it to 1.
  const Case cases[] = {
      {"8.99", "LINUX", "9051....46010012" "02A80000000002A90000000002AA00000000" "4002", false, "4"},
      {"12.99", "LINUX", "9051....46010024" "02A80000000002A90000000002AA00000000" "02E00000000002E100000000"
                         "01380000" "4002", false, "4"},
      {"13.00", "linux", "9051....46010024" "02A80000000002A90000000002AA00000000" "02E00000000002E100000000"
                         "01380000" "4002", true, "4"},
      {"13.00", "VRTX", "9051....46010024" "02A80000000002A90000000002AA00000000" "02E00000000002E100000000"
                        "01380000" "4002", false, "4"},
  };
  for (const auto& c : cases) {
    Script("firmware " + c.firmware);
    Script("os " + c.os);
    // All cases share one target, so the requests of the previous case have to go before the next
    // read.
    target.ClearRecords();
    const auto posted = bench.Run("Control_Button_ReadDeviceData");
    EXPECT_EQ(bench.result, 0) << c.firmware;
    const auto requests = Blanked(target.Requests());
    // Stops the test before requests[3] is read from a list that is too short.
    ASSERT_GE(requests.size(), 6u);
    EXPECT_EQ(requests[3], c.firstList) << c.firmware;
    // Three opening requests and three of the read make 6; the additional list makes 7.
    EXPECT_EQ(requests.size(), c.extended ? 7u : 6u) << c.firmware << " " << c.os;
    // A read ends with four commands: the final mode, the progress bar reset, the marquee switched
    // off and the return code. The mode is therefore fourth from the end.
    EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", c.mode})) << c.firmware;
  }
}

TEST_F(SerialWorkerTest, NetworkConfigurationOutsideTheModesEndsInModeThree) {
  ASSERT_TRUE(started);
  // 7 is a number the device can hold but no configuration the worker has a mode for. The values
  // are still read, and just the final mode differs.
  model.SetNumber("7128", 7);
  const auto posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(posted[posted.size() - 4], (Command{"SwitchControls", "3"}));
}

TEST_F(SerialWorkerTest, WriteSendsTheListsAndUpdatesTheDevice) {
  ASSERT_TRUE(started);
  bench.SetWriteValues("2");
  const auto posted = bench.Run("Control_Button_WriteDeviceData");
  EXPECT_EQ(bench.result, 0);
  // On Linux with the newer firmware the three addresses go inside the 7621 list, nested as 7622
  // with length 0x14 = 20: 18 bytes of addresses and its own 4002. The outer length 0x30 = 48 is 6
  // for the name, 4 + 6 + 6 for the next three items, 4 for the nested head, those 20 and the
  // final 4002. That is why 4002 stands twice at the end.
  EXPECT_EQ(Blanked(target.Requests()),
            WithOpen({"D051....46010012" "02E000000005" "02E100000006" "01380001" "4002",
                      "D06C....728000000007",
                      "D051....76210030" "77200002" "6162" "71280002" "723000000000" "723100000000" "76220014"
                      "02A8C0A80001" "02A9FFFFFF00" "02AA00000000" "4002" "4002"}));
  // The requests show what was sent; these three checks show that the device took it over.
  EXPECT_EQ(model.Number("02A8"), 0xC0A80001u);
  EXPECT_EQ(model.Text("7720"), "ab");
  EXPECT_EQ(model.Number("7128"), 2u);
  // Unlike a read, a write posts no clearing commands, so what the dialog shows stays in place.
  EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                          {"SwitchControls", "2"},
                                          {"SwitchControls", "6"},
                                          {"ProcessBar_SetMarquee", "0"},
                                          {"ReturnCode", "0"}}));
  EXPECT_TRUE(log.Has("Send data SRV_NET_IP_CONFIG went ok >COM 3<"));

  // The values went with the write: a second one has none and sends nothing.
  target.ClearRecords();
  const auto again = bench.Run("Control_Button_WriteDeviceData");
  EXPECT_EQ(bench.result, -10008);
  EXPECT_TRUE(target.Requests().empty());
  // Mode 2 is missing here: the write is refused before the port is used, and the dialog goes
  // straight to mode 0.
  EXPECT_EQ(again, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                         {"SwitchControls", "0"},
                                         {"ProcessBar_SetMarquee", "0"},
                                         {"ReturnCode", "-10008"}}));
}

TEST_F(SerialWorkerTest, WriteOnASystemWithoutTheExtendedListSendsTheAddressesFirst) {
  ASSERT_TRUE(started);
  for (const char* os : {"VRTX", "vrtx", "OTHER"}) {
    Script(std::string("os ") + os);
    // Needed in each pass, because a write uses up the values and the next one would be refused
    // with -10008.
    bench.SetWriteValues("2");
    target.ClearRecords();
    bench.Run("Control_Button_WriteDeviceData");
    EXPECT_EQ(bench.result, 0) << os;
    // Here the addresses stand at the head of the first list, whose length grows from 0x12 = 18 to
    // 0x24 = 36 by their 18 bytes, and no 7621 list follows.
    EXPECT_EQ(Blanked(target.Requests()),
              WithOpen({"D051....46010024" "02A8C0A80001" "02A9FFFFFF00" "02AA00000000" "02E000000005"
                        "02E100000006" "01380001" "4002",
                        "D06C....728000000007"}))
        << os;
  }
}

TEST_F(SerialWorkerTest, WriteOfAnOddHostNamePadsItAndTheList) {
  ASSERT_TRUE(started);
  bench.SetWriteValues("2");
  // Has to follow SetWriteValues, whose host name it replaces. The name's own length stays 3,
  // while the filler byte counts in the list: 0x30 = 48 becomes 0x32 = 50, since "ab" took 2 bytes
  // and "abc" with its filler takes 4.
  bench.Run("Control_SetHostName", "abc");
  bench.Run("Control_Button_WriteDeviceData");
  EXPECT_EQ(bench.result, 0);
  // 3 characters and "00" after them.
  EXPECT_EQ(Blanked(target.Requests()).back(),
            "D051....76210032" "77200003" "61626300" "71280002" "723000000000" "723100000000" "76220014"
            "02A8C0A80001" "02A9FFFFFF00" "02AA00000000" "4002" "4002");
  EXPECT_EQ(model.Text("7720"), "abc");
}

TEST_F(SerialWorkerTest, WriteRefusesValuesOutsideTheirItems) {
  ASSERT_TRUE(started);
  // One value each that cannot be sent: a negative number, 70000 above the 65535 that two bytes
  // hold, a text that is no number, and 2^32, one more than 32 bits hold.
  const std::pair<std::string, std::string> bad[] = {
      {"Control_SetNetConf", "-1"}, {"Control_SetSbusType", "70000"}, {"Control_SetTcpIpAddress", "x1"},
      {"Control_SetSystemBus", "4294967296"}};
  for (const auto& [command, value] : bad) {
    bench.SetWriteValues("2");
    // Replaces one good value with the bad one, so the refusal can have no other cause.
    bench.Run(command, value);
    target.ClearRecords();
    const auto posted = bench.Run("Control_Button_WriteDeviceData");
    EXPECT_EQ(bench.result, -10008) << command;
    EXPECT_TRUE(target.Requests().empty()) << command;
    EXPECT_EQ(posted[1], (Command{"SwitchControls", "0"}));
  }
}

TEST_F(SerialWorkerTest, DeviceFailureOfAWriteIsTheResult) {
  ASSERT_TRUE(started);
  model.SetReadOnly("02E0", true);
  bench.SetWriteValues("2");
  const auto posted = bench.Run("Control_Button_WriteDeviceData");
  EXPECT_EQ(bench.result, int(sim::SetupModel::kReadOnly));
  // Three opening requests and the first list, which holds the read-only item 02E0.
  EXPECT_EQ(target.Requests().size(), 4u);  // nothing after the refused list
  EXPECT_EQ(posted[2], (Command{"SwitchControls", "0"}));
}

struct PasswordCase {
  std::string name;
  std::string firmware;
  // True stores the record made from "old"; false stores storedText as it is, which may be empty.
  bool storeRecord;
  std::string storedText;  // used when storeRecord is false
  std::string newPassword;
  int result;
  bool written;
};

TEST_F(SerialWorkerTest, SetPasswordPaths) {
  ASSERT_TRUE(started);
  nsKelvUtilities::CCrypt crypt;
  std::u16string record;
  // Goes into the record made from "old" and is expected again in the record of the new password.
  std::int32_t random = 1234;
  ASSERT_EQ(crypt.CryptText(u"old", record, &random), 0);
  const PasswordCase cases[] = {
      {"right", "13.00.05", true, "", "abc", 0, true},
      {"wrong record", "13.00.05", false, "not-a-password-record", "abc", -10008, false},
      {"none stored", "13.00.05", false, "", "abc", -10008, false},
      {"empty new password", "13.00.05", true, "", "", -15301, false},
      {"firmware too old", "10.99", true, "", "abc", -10010, false},
  };
  for (const auto& c : cases) {
    Script("firmware " + c.firmware);
    // Both items get the same content, so a case does not depend on which of them the worker
    // reads.
    model.SetText("9725", c.storeRecord ? Narrow(record) : c.storedText);
    model.SetText("9770", c.storeRecord ? Narrow(record) : c.storedText);
    target.ClearRecords();
    const auto posted = bench.Run("Control_Button_GetPasswd", c.newPassword);
    EXPECT_EQ(bench.result, c.result) << c.name;
    const auto requests = Blanked(target.Requests());
    bool wrote = false;
    // A write to 96DD is what changes the password, so the cases that are refused must not contain
    // one.
    for (const auto& r : requests) wrote |= r.starts_with("D051....96DD");
    EXPECT_EQ(wrote, c.written) << c.name;
    // An empty new password is refused before anything is sent, though mode 2 has already been
    // posted; mode 0 takes it back.
    if (c.newPassword.empty()) {
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                              {"SwitchControls", "2"},
                                              {"SwitchControls", "0"},
                                              {"ProcessBar_SetMarquee", "0"},
                                              {"ReturnCode", "-15301"}}));
    } else {
      // With a new password given, the dialog ends in mode 3 whether the change succeeded or not.
      EXPECT_EQ(posted[2], (Command{"SwitchControls", "3"})) << c.name;
      EXPECT_EQ(posted.back(), (Command{"ReturnCode", std::to_string(c.result)})) << c.name;
    }
    if (c.firmware == "10.99") {
      // The opening requests already tell the firmware, so for 10.99 the stored record is not even
      // read.
      EXPECT_EQ(requests, kOpenQueries);
    }
    if (c.name == "right") {
      EXPECT_EQ(requests[3], "9051....96DD000A910C00529725" "00004002");
      // "abc" is a record of 17 characters: 27 bytes, padded to 28 (0x1C).
      const std::string& write = requests.back();
      // The first 32 characters are D051, the blanked addresses, 96DD, the length 001C, 910C0052,
      // 9725 and the record length 0011 = 17. The length 28 is made of 4 + 4 bytes of heads, 17 of
      // record, 1 filler and 2 for 4002.
      EXPECT_EQ(write.substr(0, 32), "D051....96DD001C910C005297250011");
      EXPECT_EQ(write.substr(write.size() - 6), "004002");
      std::u16string stored = Wide(model.Text("9725"));
      std::u16string password;
      std::int32_t storedRandom = 0;
      // Decrypting what the device now holds proves the new password better than comparing the
      // record's text would.
      ASSERT_EQ(crypt.DecryptText(stored, password, &storedRandom), 0);
      EXPECT_EQ(Narrow(password), "abc");
      EXPECT_EQ(storedRandom, 1234);
      // The record must stay out of the log even in its encrypted form.
      EXPECT_EQ(log.text().find(Narrow(record)), std::string::npos) << "the stored record reached the log";
    }
  }
}

TEST_F(SerialWorkerTest, RebootSendsTheRequestAndReportsModeZero) {
  ASSERT_TRUE(started);
  target.SetRebootSilence(std::chrono::milliseconds(0));
  bench.Run("Control_Button_ReadDeviceData");  // the port of the last read serves the reboot
  target.ClearRecords();
  const auto posted = bench.Run("Control_Button_Reboot");
  EXPECT_EQ(bench.result, 0);
  // The opening requests are missing: the reboot goes over the connection the read left open.
  EXPECT_EQ(Blanked(target.Requests()), (std::vector<std::string>{"D071....A00A"}));
  // The target may count the reboot after the worker has already returned, so the count is polled.
  EXPECT_TRUE(testkit::WaitUntil([&] { return target.Reboots() == 1; }));
  EXPECT_EQ(posted, (std::vector<Command>{{"ProcessBar_SetMarquee", "1"},
                                          {"SwitchControls", "2"},
                                          {"SwitchControls", "0"},
                                          {"ProcessBar_SetMarquee", "0"},
                                          {"ReturnCode", "0"}}));
}

TEST_F(SerialWorkerTest, SilentDeviceTimesOutAndClearsTheDialog) {
  ASSERT_TRUE(started);
  Script("fault no-ack always");
  const auto posted = bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, -15205);
  // The dialog is cleared twice, once when the read starts and again when it fails, so no values
  // remain that could pass for the device's. Mode 0 follows in place of the modes 3 to 5 of a
  // finished read.
  const auto expected = Join({{{"ProcessBar_SetMarquee", "1"}},
                              kClearData,
                              {{"SwitchControls", "2"}},
                              kClearData,
                              {{"SwitchControls", "0"},
                               {"ProcessBar_Reset", ""},
                               {"ProcessBar_SetMarquee", "0"},
                               {"ReturnCode", "-15205"}}});
  EXPECT_EQ(posted, expected);
  // The device is closed again: the next read opens the port anew.
  Script("fault clear");
  bench.Run("Control_Button_ReadDeviceData");
  EXPECT_EQ(bench.result, 0);
}

TEST_F(SerialWorkerTest, TestRunEndsWithTheRefusedSecondWrite) {
  ASSERT_TRUE(started);
  // Set once for the whole test run. The first write uses the values up, so the second one is
  // refused with -10008, and that becomes the result.
  bench.SetWriteValues("2");
  const auto posted = bench.Run("Control_Button_Test");
  EXPECT_EQ(bench.result, -10008);
  // No marquee and no return code for a test run.
  for (const auto& [command, value] : posted) {
    EXPECT_NE(command, "ReturnCode");
    EXPECT_NE(command, "ProcessBar_SetMarquee");
  }
}

}  // namespace

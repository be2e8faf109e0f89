// The program run headless from a script through the outside communication
// server: the stand-in server process, started through activation, with a
// scripted device. Pick the device, read, change a field, write, set the
// password, and a device the server refuses; the fields, modes and boxes the run
// showed and the calls the server took.
#include <gtest/gtest.h>

#include "kelv/crypt/crypt.h"
#include "outside_server/outside_server.h"
#include "outside_server/simulated_device.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "program_process.h"
#include "scripted_device.h"

namespace {

using outside_server::SimulatedAnswer;
using outside_server::SimulatedDeviceScript;
using outside_server::SimulatedRequest;
using namespace smtest;  // the program run and its log checks

// A one-text request answered with a header and its data (firmware, system).
SimulatedRequest Version(const std::string& request, std::u16string header, std::u16string data) {
  // Starts without answers, since the one added below keeps header and data apart instead of in a
  // single text.
  SimulatedRequest r = Answered(request, {});
  r.answers.push_back(SimulatedAnswer{std::move(header), std::move(data)});
  return r;
}

// The script member is only prepared in SetUp. Each test completes it and then hands it to the
// server, so later changes to it would not reach the run.
class ProgramServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Activation can find the server only once it is registered, so this comes before any run of
    // the program.
    ASSERT_EQ(outside_server::RegisterServer(platform::executable_dir() + "/../bin/outside-commserver"), 0);
    ProgramRun::Install();
    const std::string ini = kProgramFolder + "Serimate.ini";
    platform::profile_write_string(ini, "DRIVER", "Driver", "PELK");
    platform::profile_write_string(ini, "LOGGING", "Type", "2");
    // Three devices, one section each. Other, with category 5, is missing from the program's list,
    // while categories 7 and 2 are accepted.
    script.config = u"SECT|A|SECT|B|SECT|C|";
    script.device_paras = {
        {u"A", u"PARA02|name|Mirex|PARA02|devcategory|7|PARA02|deviceState|0|"},
        {u"B", u"PARA02|name|Lumo|PARA02|devcategory|2|PARA02|deviceState|0|"},
        {u"C", u"PARA02|name|Other|PARA02|devcategory|5|PARA02|deviceState|0|"}};
    script.requests = {
        Version("A?WT0C", u"WT0C", u"13.00"),
        Version("A?ST86", u"ST86", u"LINUX"),
        Answered("?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02",
                 {"LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|LX02", "LV01|GLE0|5|GLE1|6|GW38|1|LX02"}),
        Answered("?SL80|0", {"SL80|3"}),
        Answered("?WT20|0", {"WT20|00:11:22:33:44:55"}),
        Answered("?SV21|LX02", {"SV21|ST20|host-3|SW28|1|SL30|-1062731518|SL31|0|LX02"}),
    };
  }
  // Looks for a part of a call, so a test can name the piece it cares about and leave the rest
  // open. An empty journal gives false.
  static bool Called(const std::vector<std::string>& calls, const std::string& part) {
    for (const auto& c : calls)
      if (c.find(part) != std::string::npos) return true;
    return false;
  }

  platform::TestRoot root;
  SimulatedDeviceScript script;
};

TEST_F(ProgramServerTest, ReadChangeWriteAndSetThePassword) {
  nsKelvUtilities::CCrypt crypt;
  std::u16string record;
  std::int32_t random = 4321;
  // Encrypts the old password into the form in which the device stores it, for the answer added
  // next.
  ASSERT_EQ(crypt.CryptText(u"old", record, &random), 0);
  // Added here and not in SetUp, because the answer contains the record just encrypted.
  script.requests.push_back(
      Answered("?WVDD|WW0C|82|WT25||LX02", {"WVDD|WW0C|82|WT25|" + platform::utf16_to_utf8(record) + "|LX02"}));
  ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
  // Entry 1 of the sorted list is Mirex. A wait follows each device command, so the next step acts
  // on its finished result and not on fields still being filled.
  const std::string run =
      "dialog 102\n"
      "log 1015\nlog 1026\n"
      "select 1026 1\n"
      "click 1003\n"
      "wait ReturnCode 30000\n"
      "log 1027\nlog 1028\nlog 1045\nlog 1042\nlog 1038\nlog 1032\nlog 1030\nlog 1043\nlog 1004\n"
      "text 1027 10.1.2.3\n"
      "click 1004\n"
      "wait ReturnCode 30000\n"
      "text 1036 new1\n"
      "click 1008\n"
      "wait ReturnCode 30000\n"
      "log 1036\n"
      "click 1\n";
  std::string log;
  EXPECT_EQ(ProgramRun::Run(run, &log), 0u);
  // The server's devices of the accepted classes, sorted.
  EXPECT_TRUE(Has(log, "control 1015 visible=1 enabled=1 sel=-1 text=Tavo devices")) << log;
  EXPECT_TRUE(Has(log, "control 1026 visible=1 enabled=1 sel=0 text= items=Lumo|Mirex")) << log;
  // The device reports network configuration 1, so the addresses and DNS can be edited while the
  // host name is locked.
  ExpectLines(log, {"control 1027 visible=1 enabled=1 sel=-1 text=192.168.0.1",
                    "control 1028 visible=1 enabled=1 sel=-1 text=255.255.255.0",
                    "control 1045 visible=1 enabled=1 sel=-1 text=192.168.1.2",
                    "control 1042 visible=1 enabled=0 sel=-1 text=host-3",
                    "control 1038 visible=1 enabled=1 sel=-1 text=00:11:22:33:44:55",
                    "control 1032 visible=1 enabled=1 sel=-1 text=5",
                    "control 1004 visible=1 enabled=1 sel=-1 text=Write data"});
  ExpectSelected(log, 1030, 3);
  ExpectSelected(log, 1043, 1);
  ExpectNoBoxOrFailure(log);

  // The run has ended by now, so the journal holds all its calls.
  const auto calls = outside_server::ReadCallJournal();
  EXPECT_TRUE(Called(calls, "Open Serimate Mirex")) << ::testing::PrintToString(calls);
  EXPECT_TRUE(Called(calls, "|SV22|GLA8|167838211|GLA9|-256|")) << ::testing::PrintToString(calls);
  // Only the fixed start is compared, since the new password follows in encrypted form.
  EXPECT_TRUE(Called(calls, "SendOne !WVDD|WW0C|82|WT25|")) << ::testing::PrintToString(calls);
  // The server's device index is saved as the port.
  EXPECT_EQ(platform::profile_get_string(kProgramFolder + "Serimate.ini", "CONFIGURATION", "ComPort", ""), "1");
  ExpectProgramLogWithout("new1");
}

TEST_F(ProgramServerTest, RefusedDeviceShowsTheServersCodeAndReturnsToIdle) {
  // Refusal goes by device name, so choosing Mirex fails although its answers are still in the
  // script.
  script.refused_devices = {u"Mirex"};
  ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
  // The box answer comes first in the script, so it is ready when the read fails.
  const std::string run =
      "box 1\n"
      "dialog 102\n"
      "select 1026 1\n"
      "click 1003\n"
      "wait ReturnCode 30000\n"
      "log 1027\nlog 1004\n"
      "click 1\n";
  std::string log;
  EXPECT_EQ(ProgramRun::Run(run, &log), 0u);
  // The code has no text of its own, so the general message shows the server's number.
  EXPECT_NE(log.find("box serimate|Error TavoNet/PELK: >-12001<"), std::string::npos) << log;
  EXPECT_TRUE(Has(log, "control 1027 visible=1 enabled=0 sel=-1 text=0.0.0.0")) << log;
  EXPECT_TRUE(Has(log, "control 1004 visible=1 enabled=0 sel=-1 text=Write data")) << log;
  // Checks for failures alone, because this run is meant to show a box.
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
}

}  // namespace

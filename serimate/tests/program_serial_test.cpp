// The program run headless from a script against the simulated set-up target on
// a pseudo-terminal (COM3): read, change fields, write, read again, set the
// password, reboot, and a device that does not answer; the fields, modes and boxes the
// run showed, and its settings and log files.
#include <gtest/gtest.h>

#include "kelv/crypt/crypt.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/test_root.h"
#include "program_process.h"
#include "setup_model.h"
#include "setup_target.h"
#include "testkit/wait.h"

namespace {

using namespace smtest;  // the program run and its log checks

class ProgramSerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramRun::Install();
    std::string error;
    ASSERT_TRUE(target.Start(3, &error)) << error;
    const std::string ini = kProgramFolder + "Serimate.ini";
    platform::profile_write_string(ini, "CONFIGURATION", "ComPort", "2");
    platform::profile_write_string(ini, "LOGGING", "Type", "2");
  }
  void TearDown() override { target.Stop(); }

  platform::TestRoot root;
  sim::SetupModel model;
  sim::SetupTarget target{model};
};

TEST_F(ProgramSerialTest, ReadChangeWriteAndSetThePassword) {
  nsKelvUtilities::CCrypt crypt;
  std::u16string record;
  std::int32_t random = 77;
  ASSERT_EQ(crypt.CryptText(u"old", record, &random), 0);
  model.SetText("9725", std::string(record.begin(), record.end()));
  const std::string script =
      "dialog 102\n"
      "log 1026\n"
      "log 1004\n"
      "click 1003\n"
      "wait ReturnCode 30000\n"
      "log 1027\nlog 1028\nlog 1029\nlog 1045\nlog 1042\nlog 1038\nlog 1030\nlog 1031\nlog 1043\nlog 1004\n"
      // Fixed addresses: a new address and system-bus address.
      "text 1027 192.168.1.77\n"
      "select 1030 9\n"
      "click 1004\n"
      "wait ReturnCode 30000\n"
      // DHCP: the host name can be changed, the addresses not.
      "select 1043 2\n"
      "log 1027\n"
      "text 1042 line-7 labeller\n"
      "click 1004\n"
      "wait ReturnCode 30000\n"
      "click 1003\n"
      "wait ReturnCode 30000\n"
      "log 1027\nlog 1042\nlog 1030\nlog 1043\n"
      "text 1036 pass123\n"
      "click 1008\n"
      "wait ReturnCode 30000\n"
      "log 1036\n"
      "click 1007\n"
      "wait ReturnCode 30000\n"
      "log 1003\nlog 1004\n"
      "click 1\n";
  std::string log;
  EXPECT_EQ(ProgramRun::Run(script, &log), 0u);
  EXPECT_TRUE(Has(log, "control 1026 visible=1 enabled=1 sel=2 text= items=COM 1|COM 2|COM 3|COM 4|COM 5|COM 6|"
                       "COM 7|COM 8|COM 9")) << log;
  EXPECT_TRUE(Has(log, "control 1004 visible=1 enabled=0 sel=-1 text=Write data")) << log;
  // After the read: the device's values, in the mode of its network configuration.
  ExpectLines(log, {"control 1027 visible=1 enabled=1 sel=-1 text=192.168.1.10",
                    "control 1028 visible=1 enabled=1 sel=-1 text=255.255.255.0",
                    "control 1029 visible=1 enabled=1 sel=-1 text=192.168.1.1",
                    "control 1045 visible=1 enabled=0 sel=-1 text=192.168.1.2",
                    "control 1042 visible=1 enabled=0 sel=-1 text=setup-target",
                    "control 1038 visible=1 enabled=1 sel=-1 text=00:11:22:33:44:55",
                    "control 1004 visible=1 enabled=1 sel=-1 text=Write data",
                    "control 1027 visible=1 enabled=0 sel=-1 text=192.168.1.77"});
  ExpectSelected(log, 1030, 1);
  ExpectSelected(log, 1031, 2);
  ExpectSelected(log, 1043, 0);
  // Both writes reached the device, and the last read shows them.
  EXPECT_EQ(model.Number("02A8"), 0xC0A8014Du);
  EXPECT_EQ(model.Number("7280"), 9u);
  EXPECT_EQ(model.Number("7128"), 2u);
  EXPECT_EQ(model.Text("7720"), "line-7 labeller");
  EXPECT_TRUE(Has(log, "control 1042 visible=1 enabled=1 sel=-1 text=line-7 labeller")) << log;
  ExpectSelected(log, 1030, 9);
  ExpectSelected(log, 1043, 2);
  // The new password went to the device's record.
  const std::string text = model.Text("9725");
  std::u16string stored(text.begin(), text.end()), password;
  std::int32_t storedRandom = 0;
  ASSERT_EQ(crypt.DecryptText(stored, password, &storedRandom), 0);
  EXPECT_EQ(password, u"pass123");
  // The reboot request went out; the dialog is idle again.
  EXPECT_TRUE(testkit::WaitUntil([&] { return target.Reboots() == 1; })) << target.Reboots();
  EXPECT_TRUE(Has(log, "control 1003 visible=1 enabled=1 sel=-1 text=Read data")) << log;
  EXPECT_EQ(log.substr(log.rfind("control 1004")), "control 1004 visible=1 enabled=0 sel=-1 text=Write data\n");
  ExpectNoBoxOrFailure(log);
  EXPECT_EQ(platform::profile_get_string(kProgramFolder + "Serimate.ini", "CONFIGURATION", "ComPort", ""), "2");
  EXPECT_NE(ExpectProgramLogWithout("pass123").find("START Serimate V2.2"), std::string::npos);
}

TEST_F(ProgramSerialTest, SilentDeviceShowsTheTimeoutAndReturnsToIdle) {
  target.SetFault(sim::LineFault::NoAck, -1);
  const std::string script =
      "box 1\n"
      "dialog 102\n"
      "select 1026 2\n"
      "click 1003\n"
      "wait ReturnCode 60000\n"
      "log 1027\nlog 1003\nlog 1004\n"
      "end 2\n";
  std::string log;
  EXPECT_EQ(ProgramRun::Run(script, &log), 0u);
  EXPECT_TRUE(Has(log, "box serimate|Timeout serial communication.\\nConnection ok, device switched on ?")) << log;
  EXPECT_TRUE(Has(log, "control 1027 visible=1 enabled=0 sel=-1 text=0.0.0.0")) << log;
  EXPECT_TRUE(Has(log, "control 1003 visible=1 enabled=1 sel=-1 text=Read data")) << log;
  EXPECT_TRUE(Has(log, "control 1004 visible=1 enabled=0 sel=-1 text=Write data")) << log;
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(ProgramSerialTest, LanguageAndHelpDialogsAndLeavingWithoutClose) {
  const std::string script =
      "dialog 102\n"
      "select 1026 5\n"
      "click 1009\n"
      "log 1\n"
      "click 1010\n"
      "end 2\n"
      "dialog 136\n"
      "log 1038\n"
      "select 1038 1\n"
      "click 1\n"
      "dialog 137\n"
      "log 1039\n"
      "click 1\n";
  std::string log;
  EXPECT_EQ(ProgramRun::Run(script, &log), 0u);
  EXPECT_TRUE(Has(log, "dialog 136 Select Language")) << log;
  EXPECT_TRUE(Has(log, "control 1038 visible=1 enabled=1 sel=0 text= items=english|german")) << log;
  EXPECT_TRUE(Has(log, "control 1 visible=1 enabled=1 sel=-1 text=Beenden")) << log;
  EXPECT_TRUE(Has(log, "dialog 137 Hilfe")) << log;
  EXPECT_NE(log.find("control 1039 visible=1 enabled=1 sel=-1 text= items=Lumo - Hilfe||"), std::string::npos) << log;
  EXPECT_EQ(log.find("failure"), std::string::npos) << log;
  const std::string ini = kProgramFolder + "Serimate.ini";
  EXPECT_EQ(platform::profile_get_string(ini, "CONFIGURATION", "Language", ""), "german");
  // Ended with Escape: the port chosen is not saved.
  EXPECT_EQ(platform::profile_get_string(ini, "CONFIGURATION", "ComPort", ""), "2");
}

}  // namespace

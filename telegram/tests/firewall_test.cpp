// The firewall rule helper against the firewall-command stand-in, which keeps its
// rules in the registry.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/test_root.h"
#include "tavo_error_log.h"

namespace {

const char* kPolicy = "SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy";

class FirewallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string system32 = platform::known_folder(platform::KnownFolder::System32);
    platform::create_directories(system32);
    ASSERT_TRUE(platform::copy_file(TAVO_NETSH_PROGRAM, system32 + "\\netsh", false));
    // The helper runs this copy as a program, so its owner needs the execute right.
    std::filesystem::permissions(platform::to_native_path(system32 + "\\netsh"),
                                 std::filesystem::perms::owner_all);
  }
  void TearDown() override { platform::set_os_version(std::nullopt); }

  std::optional<std::string> Rule(const std::string& name) {
    return platform::reg_get_string(HKEY_LOCAL_MACHINE, std::string(kPolicy) + "\\FirewallRules", name);
  }
  std::optional<std::string> Allowed(const char* profile, const std::string& program) {
    return platform::reg_get_string(
        HKEY_LOCAL_MACHINE, std::string(kPolicy) + "\\" + profile + "\\AuthorizedApplications\\List", program);
  }

  platform::TestRoot root_;
};

TEST_F(FirewallTest, AddAndDeleteARule) {
  // Quotes and blanks in the path and the name stay inside their own arguments.
  const char* program = "C:\\Program Files\\Orvanta\\link host.exe";
  // If quoting broke, action=block would reach the command as an argument of its own; the stored
  // rule must still say Action=Allow.
  const char* rule = "Orvanta \"Link\" host action=block";
  EXPECT_EQ(SetFirewallException(program, rule, true), 0);
  EXPECT_EQ(Rule(rule), std::string("Action=Allow|Active=TRUE|Dir=in|App=") + program + "|Name=" + rule + "|");
  EXPECT_EQ(SetFirewallException(program, rule, false), 0);
  EXPECT_FALSE(Rule(rule));
  EXPECT_EQ(SetFirewallException(program, rule, false), 1);  // nothing left to delete
}

TEST_F(FirewallTest, DefaultsToTheProgramItself) {
  const std::string self = platform::executable_path();
  // An empty rule name falls back to the file name: /a/b/host gives host.
  const std::string name = self.substr(self.find_last_of('/') + 1);
  EXPECT_EQ(SetFirewallException(nullptr, "", true), 0);
  ASSERT_TRUE(Rule(name));
  EXPECT_NE(Rule(name)->find("|App=" + self + "|"), std::string::npos);
}

TEST_F(FirewallTest, OlderSystemsUseTwoCommandsPerProfile) {
  platform::OsVersion xp;
  // Major version 5 selects the older form, which stores its entry per profile under the program
  // path.
  xp.major = 5;
  platform::set_os_version(xp);
  const std::string program = "C:\\Orvanta\\slimhost.exe";
  EXPECT_EQ(SetFirewallException(program.c_str(), "Slim", true), 0);
  EXPECT_EQ(Allowed("DomainProfile", program), program + ":*:Enabled:Slim");
  EXPECT_EQ(Allowed("StandardProfile", program), program + ":*:Enabled:Slim");
  EXPECT_EQ(SetFirewallException(program.c_str(), "Slim", false), 0);
  EXPECT_FALSE(Allowed("DomainProfile", program));
  EXPECT_FALSE(Allowed("StandardProfile", program));
}

TEST_F(FirewallTest, MissingCommandAnswersMinusOne) {
  // Undoes the copy from SetUp, so there is no command to start; -1 stands apart from the 1 that a
  // failed delete returned above.
  platform::delete_file(platform::known_folder(platform::KnownFolder::System32) + "\\netsh");
  EXPECT_EQ(SetFirewallException("C:\\x.exe", "x", true), -1);
}

}  // namespace

// What crosses processes: the definition file's sharing and the enumeration mutex
// left behind by a process that died holding it.
#include <gtest/gtest.h>

#include <string>

#include "applet_fixture.h"
#include "config/clumo_registry.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "printers/printer_enum.h"
#include "testkit/wait.h"
#include "trimpanel_shared/config_folders.h"

namespace {

// The helper program has to lie in the same directory as the test executable.
std::string helperPath() { return platform::executable_dir() + "/trimpanel_test_helper"; }

std::string readState(const std::string& file) {
  std::string text;
  platform::read_whole_file(file, &text);
  return text;
}

// The helper opens the file under the identity "{helper}" and this process under "{test}", so the
// refusal depends on the printer and not on the identity.
TEST(ShareAcrossProcesses, HolderRefusesEveryOtherOpenerUntilItCloses) {
  platform::TestRoot root;
  ResetCommonAppDataDir();
  const std::string ready = root.path() + "/ready", release = root.path() + "/release";
  platform::Process holder;
  ASSERT_TRUE(holder.start(helperPath(), {"hold-cfg", "Lumo Halle", ready, release}));
  // The helper writes this file after its Open returned, so once it exists the outcome is settled
  // and can be read.
  ASSERT_TRUE(testkit::WaitUntil([&] { return platform::file_exists(ready); }));
  ASSERT_EQ(readState(ready), "2");

  ClumoRegistry reg;
  EXPECT_EQ(reg.Open("Lumo Halle", "{test}", 0), ClumoRegistry::kClosed);
  EXPECT_EQ(CheckPrinterCfgFile("Lumo Halle", "{test}", 0), ClumoRegistry::kClosed);

  platform::write_file_atomic(release, "go");
  // The helper closes the file before it exits; waiting for its end makes sure the Open below no
  // longer meets the holder.
  ASSERT_EQ(holder.wait(30000), WAIT_OBJECT_0);
  EXPECT_EQ(holder.exit_code(), 0u);
  EXPECT_EQ(reg.Open("Lumo Halle", "{test}", 0), ClumoRegistry::kReadWrite);
  reg.Close();
}

TEST(ShareAcrossProcesses, ProcessIsRefusedWhileThisOneHoldsTheFile) {
  platform::TestRoot root;
  ResetCommonAppDataDir();
  ClumoRegistry reg;
  ASSERT_EQ(reg.Open("Lumo Halle", "{test}", 0), ClumoRegistry::kReadWrite);
  const std::string ready = root.path() + "/ready", release = root.path() + "/release";
  // The release file exists before the helper starts, so its waiting loop ends at the first check.
  // Otherwise it would hold on for up to 60 s, longer than the 30 s waited here.
  platform::write_file_atomic(release, "go");
  platform::Process other;
  ASSERT_TRUE(other.start(helperPath(), {"hold-cfg", "Lumo Halle", ready, release}));
  ASSERT_EQ(other.wait(30000), WAIT_OBJECT_0);
  EXPECT_EQ(readState(ready), "0");
  reg.Close();
}

using EnumLockSpooler = applet_test::AppletSpooler;

// The helper leaves through _exit with the mutex still locked, so the next locker finds it
// abandoned rather than released.
TEST_F(EnumLockSpooler, MutexLeftByADeadHolderIsTaken) {
  addPrinter("Lumo A", "Lumo-80 Serie");
  const std::string ready = root_.path() + "/ready";
  platform::Process holder;
  ASSERT_TRUE(holder.start(helperPath(), {"die-holding-enum-lock", ready}));
  // The holder must be dead before the enumeration starts; a living one would make this a test of
  // ordinary waiting.
  ASSERT_EQ(holder.wait(30000), WAIT_OBJECT_0);
  ASSERT_EQ(readState(ready), "locked");
  PrinterRecords records = LoadPrinterRecords();
  EXPECT_EQ(records.count, 1u);
  // And it was released again: the next enumeration gets it too.
  EXPECT_EQ(LoadPrinterRecords().count, 1u);
}

}  // namespace

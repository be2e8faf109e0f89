/*
 * Checks how the common application data folder is looked up and joined to a file name, and how
 * the system checks answer. The tests write to the registry of a platform::TestRoot and then call
 * the shared functions, so their input is set per test. The folder is kept in a process-wide
 * cache, which the fixture drops before and after a test; the Windows version is process-wide too
 * and is put back by the test that sets it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sysinfo.h"
#include "platform/test_root.h"
#include "trimpanel_shared/config_folders.h"
#include "trimpanel_shared/system_checks.h"

namespace {

constexpr const char* kShellFolders = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kDriverKey = "SOFTWARE\\Orvanta\\LumoPrinterDriver";

struct FolderFixture : ::testing::Test {
  platform::TestRoot root;
  // The root is a member, so it exists before this body and outlasts the destructor's body; both
  // resets therefore run with the root in place.
  FolderFixture() { ResetCommonAppDataDir(); }
  ~FolderFixture() override { ResetCommonAppDataDir(); }
  // The key and value must exist already, as they do in a fresh root; a failed ASSERT leaves this
  // helper but not the test that called it.
  static void removeCommonAppData() {
    platform::RegKey key;
    ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kShellFolders, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(key.delete_value("Common AppData"), ERROR_SUCCESS);
  }
};

TEST_F(FolderFixture, ConfigPathFollowsCommonAppData) {
  platform::reg_set_string(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "D:\\Shared");
  CLumoConfigPath owner;
  EXPECT_STREQ(owner.GetConfigFilePath("lumopmon.ini"), "D:\\Shared\\Orvanta\\LumoPrinterDriver\\config\\lumopmon.ini");
  // The owner keeps its folder; a new value is seen by a new owner only after the
  // process cache is dropped.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "E:\\Other");
  EXPECT_STREQ(owner.GetConfigFilePath("x.ini"), "D:\\Shared\\Orvanta\\LumoPrinterDriver\\config\\x.ini");
  char buffer[16];
  // The cached folder is still used here. It has 9 characters and the tail 13, so 22 are cut to
  // the 15 that fit beside the terminator, and 15 is returned.
  EXPECT_EQ(GetCommonAppDataDir("\\abcdefghijkl", buffer, sizeof buffer), 15u);
  EXPECT_STREQ(buffer, "D:\\Shared\\abcde");
}

TEST_F(FolderFixture, MissingCommonAppDataFallsBackUncached) {
  removeCommonAppData();
  const std::string fallback = platform::expand_environment("%ALLUSERSPROFILE%\\Anwendungsdaten");
  EXPECT_EQ(GetCommonAppDataDir(std::string("\\Orvanta\\LumoPrinterDriver\\config\\printers\\")),
            fallback + "\\Orvanta\\LumoPrinterDriver\\config\\printers\\");
  // The fallback is not kept: a value that appears later is taken.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "D:\\Later");
  EXPECT_EQ(GetCommonAppDataDir(std::string("\\x")), "D:\\Later\\x");
}

TEST(SystemChecks, VistaOrServerByVersionAndProductType) {
  struct Case {
    DWORD major, minor;
    BYTE productType;
    bool expected;
  } cases[] = {
      {5, 1, 1, false},  // XP
      {5, 2, 3, true},   // Server 2003
      {5, 2, 2, false},  // a domain controller is not asked for
      {6, 0, 1, true},   // Vista
      {6, 1, 1, true},   // 7
      {4, 0, 3, false},
  };
  for (const Case& c : cases) {
    platform::OsVersion v;
    v.major = c.major;
    v.minor = c.minor;
    v.product_type = c.productType;
    platform::set_os_version(v);
    EXPECT_EQ(IsVistaOrServer(), c.expected) << c.major << "." << c.minor << " type " << int(c.productType);
  }
  platform::set_os_version(std::nullopt);
}

TEST(SystemChecks, MonitorVersionByValueType) {
  platform::TestRoot root;
  EXPECT_EQ(GetMonitorVersion(), "???");  // no key
  platform::RegKey key;
  ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, kDriverKey), ERROR_SUCCESS);
  EXPECT_EQ(GetMonitorVersion(), "???");  // no value
  key.set_dword("MonitorVersion", 5);
  EXPECT_EQ(GetMonitorVersion(), "???");
  const std::string expandable = "%SystemRoot%\\2.6";
  // The length counts the terminating NUL, which belongs to the stored data of a registry string.
  // The text must come back with %SystemRoot% unexpanded.
  platform::reg_set_value(key.get(), "MonitorVersion", REG_EXPAND_SZ,
                          reinterpret_cast<const BYTE*>(expandable.c_str()), DWORD(expandable.size() + 1));
  EXPECT_EQ(GetMonitorVersion(), expandable);
  key.set_string("MonitorVersion", "2.6.0.12");
  EXPECT_EQ(GetMonitorVersion(), "2.6.0.12");
}

}  // namespace

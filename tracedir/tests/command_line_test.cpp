// The command line against a temporary machine root: which folders, values and
// shortcuts each form leaves, and that every form ends with 0.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"
#include "log_folders.h"
#include "platform/files.h"
#include "platform/peer_check.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "platform/text.h"

namespace tracedir {
namespace {

namespace fs = std::filesystem;

// Runs command lines against a temporary machine root and checks what they leave: folders and
// links through the native file system, values through the registry. The exit code is 0 for
// refused input too, so the tests judge by the state left behind and not by the answer. The folder
// access tests call the grant directly and read the mode bits back with stat. Settings such as the
// access group and the administrator flag are put back after use, so they do not reach the next
// test.
std::optional<std::string> value(const char* product) {
  return platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", product);
}

int run(std::vector<std::u16string> args) { return RunCommandLine(args); }

std::string nativeOf(const char* windows) { return platform::to_native_path(windows); }



TEST(CommandLine, RegisterCreatesBothFoldersAndTheDefaultValue) {
  platform::TestRoot root;
  EXPECT_EQ(run({u"-p", u"LumoPrinterDriver"}), 0);
  // The spelling on disk is that of ProductFolder, while the value has that of DefaultLogFolder.
  // The file layer ignores case when it looks for existing components, so both lead to one folder.
  EXPECT_TRUE(fs::is_directory(root.path() + "/C/ProgramData/ORVANTA/LumoPrinterDriver"));
  EXPECT_TRUE(fs::is_directory(root.path() + "/C/ProgramData/ORVANTA/LumoPrinterDriver/Log"));
  EXPECT_EQ(value("LumoPrinterDriver"), "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\Log");

  // The value is stored as REG_SZ with its NUL.
  HKEY key = nullptr;
  ASSERT_EQ(platform::reg_open_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\Tracedir", KEY_READ, &key), 0);
  DWORD type = 0, size = 0;
  // A null data pointer asks for the type and size alone.
  EXPECT_EQ(platform::reg_query_value(key, u"LumoPrinterDriver", &type, nullptr, &size), 0);
  platform::reg_close_key(key);
  EXPECT_EQ(type, REG_SZ);
  // The path has 44 characters, so the size is (44 + 1) * 2 = 90 bytes.
  EXPECT_EQ(size, (std::u16string_view(u"C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\Log").size() + 1) * 2);
}

TEST(CommandLine, RegisteringAgainKeepsACustomValue) {
  platform::TestRoot root;
  run({u"-p", u"X"});
  // The value is changed behind the command line's back, as a custom folder would be; registering
  // without "-d" must not overwrite it.
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "X", "D:\\Logs");
  EXPECT_EQ(run({u"-p", u"X"}), 0);
  EXPECT_EQ(value("X"), "D:\\Logs");
}

TEST(CommandLine, CustomFolderGetsShortcutAndValue) {
  platform::TestRoot root;
  EXPECT_EQ(run({u"-p", u"X", u"-d", u"D:\\Logs\\X", u"ignored"}), 0);
  EXPECT_TRUE(fs::is_directory(root.path() + "/D/Logs/X"));
  // The shortcut lies in the default log folder even though the value now names the custom one, so
  // someone looking in the usual place is led on.
  std::string link = nativeOf("C:\\ProgramData\\Orvanta\\X\\Log\\Log.lnk");
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), root.path() + "/D/Logs/X");
  EXPECT_EQ(value("X"), "D:\\Logs\\X");
}

TEST(CommandLine, FormsThatRegisterTheDefaultOnlyOrNothing) {
  struct Case {
    std::vector<std::u16string> args;
    bool registered;
  };
  // The first three register the default because no folder follows a lower-case "-d". The others
  // lack a product or a known switch: the switches are case-sensitive and take no slash.
  const Case cases[] = {
      {{u"-p", u"X", u"-d"}, true},
      {{u"-p", u"X", u"-q", u"D:\\Logs\\X"}, true},
      {{u"-p", u"X", u"-D", u"D:\\Logs\\X"}, true},
      {{u"-p"}, false},
      {{u"-P", u"X"}, false},
      {{u"/p", u"X"}, false},
      {{u"-x"}, false},
      {{u"X"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    // A new root for each case keeps a value registered by one case from being seen by the next.
    platform::TestRoot root;
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : platform::utf16_to_utf8(c.args[0]));
    EXPECT_EQ(run(c.args), 0);
    EXPECT_EQ(value("X").has_value(), c.registered);
    if (c.registered) {
      EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");
    }
    EXPECT_FALSE(fs::exists(root.path() + "/D/Logs/X"));
    EXPECT_FALSE(fs::exists(nativeOf("C:\\ProgramData\\Orvanta\\X\\Log\\Log.lnk")));
  }
}

TEST(CommandLine, ACustomFolderMustLieBelowTheMachineRoot) {
  platform::TestRoot root;
  // The name begins with the root's own path but lies beside it, so a plain comparison of the
  // leading text would wrongly accept it.
  std::string outside = root.path() + "-outside";
  EXPECT_EQ(run({u"-p", u"X", u"-d", platform::utf8_to_utf16(outside)}), 0);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");
  // A relative path, a network path and a rooted path without a drive: none has a letter and a
  // colon in front, which MachineFolderPath demands.
  for (const char16_t* refused : {u"Logs\\X", u"\\\\server\\share", u"\\Logs"}) {
    EXPECT_EQ(run({u"-p", u"X", u"-d", refused}), 0);
    EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");
  }
  // A native folder below the root is kept in its Windows form.
  EXPECT_EQ(run({u"-p", u"X", u"-d", platform::utf8_to_utf16(root.path() + "/D/Logs/X")}), 0);
  EXPECT_EQ(value("X"), "D:\\Logs\\X");
}

TEST(CommandLine, RemoveDeletesTheValueOnlyAndToleratesAMissingOne) {
  platform::TestRoot root;
  // Nothing has been registered yet, so even the key is missing here. The last removal below finds
  // the key, kept by Y, but no value for X.
  EXPECT_EQ(run({u"-r", u"X"}), 0);
  run({u"-p", u"X", u"-d", u"D:\\Logs\\X"});
  run({u"-p", u"Y"});
  EXPECT_EQ(run({u"-r", u"X"}), 0);
  EXPECT_FALSE(value("X").has_value());
  EXPECT_TRUE(value("Y").has_value());
  // Removing touches the registry only; the logs and the shortcut stay.
  EXPECT_TRUE(fs::is_directory(root.path() + "/D/Logs/X"));
  EXPECT_TRUE(fs::is_symlink(nativeOf("C:\\ProgramData\\Orvanta\\X\\Log\\Log.lnk")));
  EXPECT_EQ(run({u"-r", u"X"}), 0);
}

TEST(CommandLine, ProductNamesThatWouldLeaveTheTreeAreRefused) {
  for (const char16_t* name : {u"..", u"..\\..\\Windows", u"a/b", u"C:x", u""}) {
    platform::TestRoot root;
    EXPECT_EQ(run({u"-p", name}), 0);
    EXPECT_EQ(run({u"-r", name}), 0);
    HKEY key = nullptr;
    // The name is tested before the key is opened or created, so a refused name does not even
    // leave an empty key.
    EXPECT_NE(platform::reg_open_key(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\Tracedir", KEY_READ, &key), 0);
    EXPECT_FALSE(fs::exists(root.path() + "/C/ProgramData/Orvanta"));
    // This is where "..\..\Windows" would lead from the product tree, two levels up to the drive.
    EXPECT_FALSE(fs::exists(root.path() + "/C/Windows/Log"));
  }
  EXPECT_TRUE(DefaultLogFolder(u"..").empty());
  EXPECT_FALSE(IsValidProductName(u"a\\b"));
}

TEST(CommandLine, WithoutAdministratorRightsNothingIsRegisteredAndTheExitIsZero) {
  platform::TestRoot root;
  platform::set_registry_admin(false);
  EXPECT_EQ(run({u"-p", u"X", u"-d", u"D:\\Logs\\X"}), 0);
  // The rights come back before the checks, and for the tests that follow.
  platform::set_registry_admin(true);
  EXPECT_FALSE(value("X").has_value());
  // The registration failed, so the custom folder was never reached.
  EXPECT_FALSE(fs::exists(root.path() + "/D/Logs/X"));
}

TEST(FolderAccess, GrantGivesTheFolderToTheAccessGroupAndNeverToAll) {
  platform::TestRoot root;
  std::string folder = nativeOf("D:\\Shared");
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0707);  // world-writable before: that right is taken away
  gid_t group = ::getgid();
  // The process's own group is used, so the test needs no special rights to hand the folder over.
  platform::set_access_group(group);
  EXPECT_TRUE(GrantEveryoneFullAccess(u"D:\\Shared"));
  platform::set_access_group(std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, group);
  // 0707 gains group access and the set-group bit, giving 02777, and loses write for others,
  // giving 02775.
  EXPECT_EQ(st.st_mode & 07777, 02775u);
}

TEST(FolderAccess, GrantRefusesALinkAndAMissingFolder) {
  platform::TestRoot root;
  fs::create_directories(nativeOf("D:\\Real"));
  fs::create_directory_symlink(nativeOf("D:\\Real"), nativeOf("D:\\Link"));
  // The folder is opened before the access group is looked up, so the link and the missing folder
  // are refused although no group is set.
  EXPECT_FALSE(GrantEveryoneFullAccess(u"D:\\Link"));
  EXPECT_FALSE(GrantEveryoneFullAccess(u"D:\\Missing"));
  EXPECT_FALSE(EnsureFolderWithAccess(u""));
}

// The folder and a link to a folder outside change places all the time while the
// grant runs: whatever the grant finds, the folder outside keeps its rights.
TEST(FolderAccess, ALinkSwappedInDuringTheGrantIsNeverFollowed) {
  platform::TestRoot root;
  const std::string outside = nativeOf("D:\\Outside");
  const std::string shared = nativeOf("D:\\Shared");
  const std::string other = nativeOf("D:\\Other");
  fs::create_directories(outside);
  fs::create_directories(shared);
  ::chmod(outside.c_str(), 0700);
  fs::create_directory_symlink(outside, other);
  // The second exchange undoes the first, so the folder is back under its own name when the race
  // starts.
  for (int i = 0; i < 2; ++i)
    if (::renameat2(AT_FDCWD, shared.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0)
      GTEST_SKIP() << "the file system cannot exchange two names";
  // Without a group the grant would return before changing a mode, and the test would prove
  // nothing.
  platform::set_access_group(::getegid());
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      if (::renameat2(AT_FDCWD, shared.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int granted = 0;
  // Goes on until there have been at least 20000 grants and 1000 exchanges, so a slow swapper
  // thread cannot leave the race untried.
  for (int round = 0; round < 20000 || swaps < 1000; ++round) granted += GrantEveryoneFullAccess(u"D:\\Shared");
  stop = true;
  swapper.join();
  platform::set_access_group(std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  // A grant that followed the link would have turned 0700 into 02770.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_GT(granted, 0) << "the folder itself was found and granted";
}

}  // namespace
}  // namespace tracedir

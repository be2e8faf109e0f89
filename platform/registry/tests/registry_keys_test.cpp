// Registry keys: the seed, HKCR as a view of HKLM\SOFTWARE\Classes, names without
// regard to case, enumeration order, access rights, deletion and deleted keys, and
// two processes creating keys at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/registry.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

// Lists the names in the order the store returns them. The checks are EXPECTs because ASSERT
// macros need a void function.
std::vector<std::string> subkeys(HKEY root, std::string_view path) {
  RegKey key;
  EXPECT_EQ(key.open(root, path, KEY_READ), ERROR_SUCCESS) << path;
  std::vector<std::string> names;
  std::string name;
  DWORD i = 0;
  LONG r;
  while ((r = reg_enum_key(key.get(), i++, &name)) == ERROR_SUCCESS) names.push_back(name);
  // Tells the regular end of the list from an enumeration that broke off with an error and would
  // give a short list.
  EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
  return names;
}

TEST(RegistryKeys, SeededWithWhatWindowsProvides) {
  TestRoot root;
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           "Common AppData"),
            "C:\\ProgramData");
  // The same seeded value must also lead to a folder inside this test's root: C:\ProgramData
  // becomes <root>/C/ProgramData.
  EXPECT_EQ(to_native_path(*reg_get_string(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                           "Common AppData")),
            root.path() + "/C/ProgramData");
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
            "C:\\Program Files");
  // These keys only have to exist without any earlier create call; their content is not looked at.
  RegKey appid;
  EXPECT_EQ(appid.open(HKEY_CLASSES_ROOT, "AppID"), ERROR_SUCCESS);
  EXPECT_EQ(appid.open(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services"), ERROR_SUCCESS);
  EXPECT_EQ(appid.open(HKEY_CURRENT_USER, "Software"), ERROR_SUCCESS);
}

TEST(RegistryKeys, ClassesRootIsTheMachineClassesKey) {
  TestRoot root;
  ASSERT_EQ(reg_set_string(HKEY_CLASSES_ROOT, "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}\\LocalServer32", "",
                           "\"C:\\Program Files\\Orvanta\\linkhost.exe\" -Service"),
            ERROR_SUCCESS);
  // The path differs in case from the one written, in "Software", "clsid" and the hex digits, so
  // this read depends on case folding at several levels as well as on the shared key.
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE,
                           "Software\\Classes\\clsid\\{5c89fb69-7fec-42be-8cdc-e7ee28b4c6dd}\\LocalServer32", ""),
            "\"C:\\Program Files\\Orvanta\\linkhost.exe\" -Service");
}

TEST(RegistryKeys, NamesWithoutCaseKeptAsWrittenAndSorted) {
  TestRoot root;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(reg_create_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", KEY_ALL_ACCESS, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  reg_close_key(key);
  // The same key in other case and with a trailing backslash: it must be found, not created a
  // second time or taken as an empty child name.
  ASSERT_EQ(reg_create_key(HKEY_LOCAL_MACHINE, "software\\ORVANTA\\tracedir\\", KEY_ALL_ACCESS, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  reg_close_key(key);
  // Created out of order and in mixed case, so neither creation order nor plain byte order gives
  // the list expected below.
  for (const char* k : {"b", "A", "\xC4rger", "c"}) {
    RegKey sub;
    ASSERT_EQ(sub.create(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Orvanta\\") + k), ERROR_SUCCESS);
  }
  // Sorted by folded name, yet returned as first written. By plain bytes "Tracedir" would come
  // before "b"; the name starting with C4 is last because that code lies above the ASCII letters.
  EXPECT_EQ(subkeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta"),
            (std::vector<std::string>{"A", "b", "c", "Tracedir", "\xC4rger"}));
  RegKey latin;
  EXPECT_EQ(latin.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\\xE4RGER"), ERROR_SUCCESS);  // Latin-1 letters too
  std::u16string wide;
  // The key has no subkeys, so index 0 is already past the end; this also runs the UTF-16 form of
  // the call.
  ASSERT_EQ(reg_enum_key(latin.get(), 0, &wide), ERROR_NO_MORE_ITEMS);
  // Starts as a non-null handle to show that a failed open sets the output to null.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(reg_open_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Nothing", KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
  DWORD subs = 0;
  // Starts at 9 so that the 0 expected below must really have been written.
  DWORD values = 9;
  // A hive root works as a handle without being opened, and both counts may be left out.
  EXPECT_EQ(reg_query_info_key(HKEY_LOCAL_MACHINE, nullptr, nullptr), ERROR_SUCCESS);
  RegKey orvanta;
  ASSERT_EQ(orvanta.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta"), ERROR_SUCCESS);
  EXPECT_EQ(reg_query_info_key(orvanta.get(), &subs, &values), ERROR_SUCCESS);
  // Tracedir and the four keys from the loop; the second create call for Tracedir added none.
  EXPECT_EQ(subs, 5u);
  EXPECT_EQ(values, 0u);
}

TEST(RegistryKeys, AccessRightsAndAdministrator) {
  TestRoot root;
  RegKey read;
  ASSERT_EQ(read.open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ), ERROR_SUCCESS);
  // The rights asked for at open time bind the handle, even though this process may write the key
  // through another one.
  EXPECT_EQ(read.set_string("x", "y"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(reg_create_key(read.get(), "New", KEY_ALL_ACCESS, &sub), ERROR_SUCCESS);  // as on Windows
  reg_close_key(sub);
  EXPECT_EQ(reg_create_key(read.get(), "Classes", KEY_READ, &sub), ERROR_SUCCESS);  // exists: opened
  reg_close_key(sub);
  RegKey write_only;
  // The reverse case: a handle for setting values cannot read. "x" was never stored, so the right
  // is checked before the value is looked up.
  ASSERT_EQ(write_only.open(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_SET_VALUE), ERROR_SUCCESS);
  EXPECT_EQ(write_only.get_string("x", nullptr), ERROR_ACCESS_DENIED);

  // Without administrator rights the machine part and its HKCR view refuse changes, while the user
  // part still takes them.
  set_registry_admin(false);
  EXPECT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta", "v", "1"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg_set_string(HKEY_CLASSES_ROOT, "AppID", "v", "1"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg_set_string(HKEY_CURRENT_USER, "Software\\Orvanta", "v", "1"), ERROR_SUCCESS);
  EXPECT_EQ(reg_delete_tree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"), ERROR_ACCESS_DENIED);
  // The checks above are EXPECTs, so this line is reached even when one fails and the later checks
  // do not run without the right.
  set_registry_admin(true);

  EXPECT_EQ(reg_close_key(nullptr), ERROR_INVALID_HANDLE);
  // The address of a local variable is non-null but was never handed out as a key, so the call
  // must recognise a foreign handle.
  int not_a_key = 0;
  EXPECT_EQ(reg_query_value(reinterpret_cast<HKEY>(&not_a_key), "x", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST(RegistryKeys, DeletingKeysAndTrees) {
  TestRoot root;
  // Setting a value creates the missing keys on its path, which gives the parent a subkey for the
  // checks below.
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst\\Card1", "a", "1"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst", "b", "2"), ERROR_SUCCESS);
  // Stays open while its key is deleted with the tree, to see what an old handle reports.
  RegKey held;
  ASSERT_EQ(held.open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst\\Card1"), ERROR_SUCCESS);

  // Refused because Card1 is still below it; reg_delete_key() takes only a key without subkeys.
  // The hive root on the next line is refused too.
  EXPECT_EQ(reg_delete_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg_delete_key(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg_delete_tree(HKEY_LOCAL_MACHINE, "software\\orvanta\\profibus-nt-dienst"), ERROR_SUCCESS);
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst", "b"), std::nullopt);
  // An open handle reports the deleted key as such, whereas a new lookup by path, on the next
  // line, finds nothing.
  EXPECT_EQ(held.get_string("a", nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(reg_delete_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Profibus-NT-Dienst"), ERROR_FILE_NOT_FOUND);

  // A tree deletion with an empty path empties the key and keeps it.
  ASSERT_EQ(reg_set_string(HKEY_CURRENT_USER, "Software\\X\\Y", "v", "1"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set_string(HKEY_CURRENT_USER, "Software\\X", "w", "1"), ERROR_SUCCESS);
  RegKey x;
  ASSERT_EQ(x.open(HKEY_CURRENT_USER, "Software\\X", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(reg_delete_tree(x.get(), ""), ERROR_SUCCESS);
  // Both start at 1, so a call that left them unset would not pass as an empty key.
  DWORD subs = 1, values = 1;
  EXPECT_EQ(reg_query_info_key(x.get(), &subs, &values), ERROR_SUCCESS);
  EXPECT_EQ(subs + values, 0u);
  // Succeeds only if the tree deletion kept X itself and removed Y below it.
  EXPECT_EQ(reg_delete_key(HKEY_CURRENT_USER, "Software\\X"), ERROR_SUCCESS);
}

TEST(RegistryKeys, TwoProcessesCreatingKeysLoseNone) {
  TestRoot root;
  const std::string helper = testing::test_bin_dir() + "/platform_registry_helper";
  // Both helpers write under the same parent, which neither finds at first, so they also compete
  // to create SOFTWARE\Test. The names a0 to a499 and b0 to b499 never collide, hence 1000 keys.
  testing::Child a(helper, {"write", "SOFTWARE\\Test", "a", "500"});
  testing::Child b(helper, {"write", "SOFTWARE\\Test", "b", "500"});
  ASSERT_TRUE(a.started() && b.started());
  EXPECT_EQ(a.wait_exit(120000), 0);
  EXPECT_EQ(b.wait_exit(120000), 0);
  std::vector<std::string> names = subkeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
  ASSERT_EQ(names.size(), 1000u);
  // The count alone would not show a key whose value was lost or mixed up, so each "n" is compared
  // with the number in its key name.
  for (int i = 0; i < 500; ++i) {
    for (const char* p : {"a", "b"}) {
      ASSERT_EQ(reg_get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\" + std::string(p) + std::to_string(i), "n"),
                static_cast<DWORD>(i));
    }
  }
}

TEST(RegistryKeys, OtherProcessesUsingTheStoreLeaveThisProcesssOpenStoreWhole) {
  // This process reads the store all along while other processes open it, write
  // and end: none of them may take the store for unused and reset what this
  // process has open.
  TestRoot root;
  // Stored before the thread starts, so the value exists from its first read on.
  ASSERT_EQ(reg_set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "mine", 7), ERROR_SUCCESS);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::thread reader([&] {
    while (!stop) {
      // Each round writes and reads through the store this process holds open. A missing value
      // compares unequal to 7 and counts as wrong too.
      if (reg_set_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "mine", 7) != ERROR_SUCCESS) ++wrong;
      if (reg_get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "mine") != 7u) ++wrong;
    }
  });
  const std::string helper = testing::test_bin_dir() + "/platform_registry_helper";
  for (int i = 0; i < 20; ++i) {
    // A prefix of its own for each run: the first child creates p0_0, the second p1_0, each with
    // "n" = 0.
    const std::string prefix = "p" + std::to_string(i) + "_";
    testing::Child child(helper, {"write", "SOFTWARE\\Test", prefix, "1"});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait_exit(120000), 0);
    // Read while the thread is still busy: this process must see what the ended child wrote,
    // without reopening anything here.
    EXPECT_EQ(reg_get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\" + prefix + "0", "n"), 0u) << prefix;
  }
  // Must come before join(), which would otherwise wait for a loop that never ends; `wrong` is
  // final only after the join.
  stop = true;
  reader.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace platform

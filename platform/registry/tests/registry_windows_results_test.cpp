// The registry calls held against the results Windows gives for the same calls:
// rights that matter and rights that do not, deleting the open key, text without
// its NUL, one DWORD passed as type and size, buffer sizes, null names, and the
// order of subkeys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/registry.h"
#include "platform/test_root.h"

namespace platform {
namespace {

constexpr const char* kBase = "SOFTWARE\\Orvanta\\Rules";

HKEY open(std::string_view path, REGSAM access) {
  HKEY key = nullptr;
  EXPECT_EQ(reg_open_key(HKEY_LOCAL_MACHINE, path, access, &key), ERROR_SUCCESS) << path;
  return key;
}

const BYTE* b(const char* s) { return reinterpret_cast<const BYTE*>(s); }

TEST(RegistryWindowsResults, CallResultsTable) {
  TestRoot root;
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Full\\Child", "v", "1"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Leaf", "", "default"), ERROR_SUCCESS);
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, kBase, "", "top"), ERROR_SUCCESS);
  RegKey notify(open(kBase, KEY_NOTIFY));
  RegKey query_set(open(kBase, KEY_QUERY_VALUE | KEY_SET_VALUE));
  RegKey read(open(kBase, KEY_READ));
  RegKey all(open(kBase, KEY_ALL_ACCESS));
  RegKey leaf(open(std::string(kBase) + "\\Leaf", KEY_READ));
  RegKey full(open(std::string(kBase) + "\\Full", KEY_ALL_ACCESS));
  HKEY closed = open(kBase, KEY_READ);
  ASSERT_EQ(reg_close_key(closed), ERROR_SUCCESS);

  auto create = [](HKEY parent, const char* sub) {
    return [=] {
      HKEY k = nullptr;
      LONG r = reg_create_key(parent, sub, KEY_ALL_ACCESS, &k);
      if (k) reg_close_key(k);
      return r;
    };
  };
  auto query = [](HKEY key, std::string_view name, bool with_data, DWORD size) {
    return [=] {
      BYTE buf[64];
      DWORD n = size;
      return reg_query_value(key, name, nullptr, with_data ? buf : nullptr, &n);
    };
  };
  auto enum_key = [](HKEY key, DWORD index) {
    return [=] {
      std::string name;
      return reg_enum_key(key, index, &name);
    };
  };
  auto info = [](HKEY key) { return [=] { return reg_query_info_key(key, nullptr, nullptr); }; };

  struct Case {
    const char* what;
    std::function<LONG()> call;
    LONG windows;
  } cases[] = {
      // Creating a subkey: the parent handle's rights do not matter.
      {"create under KEY_NOTIFY", create(notify.get(), "ByNotify"), ERROR_SUCCESS},
      {"create under QUERY|SET", create(query_set.get(), "ByQuerySet"), ERROR_SUCCESS},
      {"create under KEY_READ", create(read.get(), "ByRead\\Deeper"), ERROR_SUCCESS},
      // The handle's own rights do matter for what goes through it.
      {"set value under KEY_READ", [&] { return reg_set_value(read.get(), "x", REG_SZ, b("1"), 2); },
       ERROR_ACCESS_DENIED},
      {"query value under KEY_NOTIFY", query(notify.get(), "x", false, 0), ERROR_ACCESS_DENIED},
      {"enum keys under QUERY|SET", enum_key(query_set.get(), 0), ERROR_ACCESS_DENIED},
      {"query info under KEY_NOTIFY", info(notify.get()), ERROR_ACCESS_DENIED},
      {"query info under KEY_READ", info(read.get()), ERROR_SUCCESS},
      {"delete value under KEY_READ", [&] { return reg_delete_value(read.get(), "x"); }, ERROR_ACCESS_DENIED},
      {"empty tree under KEY_READ", [&] { return reg_delete_tree(read.get(), ""); }, ERROR_ACCESS_DENIED},
      // Deleting a path below a handle does not depend on its rights.
      {"delete key below KEY_NOTIFY", [&] { return reg_delete_key(notify.get(), "ByNotify"); }, ERROR_SUCCESS},
      // Deleting with an empty name deletes the open key itself, unless it has subkeys.
      {"delete open key with subkeys", [&] { return reg_delete_key(full.get(), ""); }, ERROR_ACCESS_DENIED},
      {"delete open hive", [&] { return reg_delete_key(HKEY_LOCAL_MACHINE, ""); }, ERROR_ACCESS_DENIED},
      {"delete open key", [&] { return reg_delete_key(leaf.get(), ""); }, ERROR_SUCCESS},
      {"value of the deleted key", query(leaf.get(), "", false, 0), ERROR_KEY_DELETED},
      {"delete it again", [&] { return reg_delete_key(leaf.get(), ""); }, ERROR_KEY_DELETED},
      {"open the deleted key", [&] {
         HKEY k = reinterpret_cast<HKEY>(1);
         LONG r = reg_open_key(HKEY_LOCAL_MACHINE, std::string(kBase) + "\\Leaf", KEY_READ, &k);
         return k == nullptr ? r : LONG(-1);
       },
       ERROR_FILE_NOT_FOUND},
      // The keys right below HKEY_LOCAL_MACHINE are the machine's hives.
      {"create below HKLM", create(HKEY_LOCAL_MACHINE, "NewHive\\Key"), ERROR_ACCESS_DENIED},
      {"create below HKCU", create(HKEY_CURRENT_USER, "NewTop"), ERROR_SUCCESS},
      {"delete tree SOFTWARE", [&] { return reg_delete_tree(HKEY_LOCAL_MACHINE, "software"); }, ERROR_ACCESS_DENIED},
      {"delete open SYSTEM", [&] {
         RegKey system(open("SYSTEM", KEY_ALL_ACCESS));
         return reg_delete_key(system.get(), "");
       },
       ERROR_ACCESS_DENIED},
      // Buffer sizes, missing and null names.
      {"size only", query(all.get(), "missing", false, 0), ERROR_FILE_NOT_FOUND},
      {"data without size", [&] {
         BYTE buf[4];
         return reg_query_value(all.get(), "", nullptr, buf, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"null value name is the default value", query(all.get(), std::string_view{}, true, 4), ERROR_SUCCESS},
      {"no default value", query(full.get(), std::string_view{}, false, 0), ERROR_FILE_NOT_FOUND},
      {"buffer one byte short", query(all.get(), "", true, 3), ERROR_MORE_DATA},
      {"delete missing value", [&] { return reg_delete_value(all.get(), "missing"); }, ERROR_FILE_NOT_FOUND},
      {"enum keys past the end", enum_key(all.get(), 99), ERROR_NO_MORE_ITEMS},
      {"closed handle", query(closed, "", false, 0), ERROR_INVALID_HANDLE},
      {"null handle", [&] {
         HKEY k = nullptr;
         return reg_open_key(nullptr, "x", KEY_READ, &k);
       },
       ERROR_INVALID_HANDLE},
      {"null subkey opens the key itself", [&] {
         HKEY k = nullptr;
         LONG r = reg_open_key(all.get(), std::string_view{}, KEY_READ, &k);
         if (k == nullptr || k == all.get()) return LONG(-1);
         DWORD values = 0;
         reg_query_info_key(k, nullptr, &values);
         reg_close_key(k);
         return values == 1 ? r : LONG(-1);
       },
       ERROR_SUCCESS},
      {"null out pointer", [&] { return reg_open_key(HKEY_LOCAL_MACHINE, kBase, KEY_READ, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.windows) << c.what;

  // What the calls above left: the created keys exist, the deleted ones are gone.
  std::string name;
  std::vector<std::string> names;
  for (DWORD i = 0; reg_enum_key(all.get(), i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"ByQuerySet", "ByRead", "Full"}));

  set_registry_admin(false);
  EXPECT_EQ(create(notify.get(), "NotAdmin")(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(reg_delete_key(full.get(), "Child"), ERROR_ACCESS_DENIED);
  set_registry_admin(true);
}

TEST(RegistryWindowsResults, TextWithoutItsNul) {
  TestRoot root;
  RegKey key;
  ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Orvanta\\Text"), ERROR_SUCCESS);
  struct Case {
    const char* name;
    DWORD type;
    std::string written;   // the 8-bit bytes and count given
    std::string narrow;    // what the 8-bit query gives (and its size)
    DWORD wide_size;       // the size the wide query gives
  } cases[] = {
      {"sz", REG_SZ, "abc", std::string("abc\0", 4), 8},
      {"sz-with-nul", REG_SZ, std::string("abc\0", 4), std::string("abc\0", 4), 8},
      {"expand", REG_EXPAND_SZ, "%TEMP%", std::string("%TEMP%\0", 7), 14},
      {"multi", REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0", 4), 8},
      {"multi-whole", REG_MULTI_SZ, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5), 10},
      {"empty", REG_SZ, "", "", 0},
      {"binary-untouched", REG_BINARY, "abc", "abc", 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(reg_set_value(key.get(), c.name, c.type, b(c.written.data()), static_cast<DWORD>(c.written.size())),
              ERROR_SUCCESS)
        << c.name;
    DWORD size = 0;
    ASSERT_EQ(reg_query_value(key.get(), c.name, nullptr, nullptr, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(size, c.narrow.size()) << c.name;
    std::vector<BYTE> buf(size);
    ASSERT_EQ(reg_query_value(key.get(), c.name, nullptr, buf.data(), &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(std::string(buf.begin(), buf.end()), c.narrow) << c.name;
    EXPECT_EQ(reg_query_value(key.get(), std::u16string(c.name, c.name + std::strlen(c.name)), nullptr, nullptr,
                              &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, c.wide_size) << c.name;
  }

  // Wide text written without its NUL is stored with it too, so an 8-bit reader
  // of a C string stops inside the value; an empty write stays empty.
  struct WideCase {
    const char16_t* name;
    DWORD type;
    std::string written;  // the UTF-16 bytes and count given
    std::string stored;   // what the wide query gives
    std::string narrow;   // what the 8-bit query gives
  } wide_cases[] = {
      {u"w-sz", REG_SZ, std::string("4\0.\0", 4), std::string("4\0.\0\0\0", 6), std::string("4.\0", 3)},
      {u"w-sz-with-nul", REG_SZ, std::string("4\0\0\0", 4), std::string("4\0\0\0", 4), std::string("4\0", 2)},
      {u"w-odd", REG_EXPAND_SZ, std::string("a\0b", 3), std::string("a\0b\0\0\0", 6), std::string("ab\0", 3)},
      {u"w-multi", REG_MULTI_SZ, std::string("a\0\0\0b\0", 6), std::string("a\0\0\0b\0\0\0", 8),
       std::string("a\0b\0", 4)},
      {u"w-empty", REG_SZ, "", "", ""},
      {u"w-binary-untouched", REG_BINARY, "abc", "abc", "abc"},
  };
  for (const WideCase& c : wide_cases) {
    const std::u16string name(c.name);
    ASSERT_EQ(reg_set_value(key.get(), name, c.type, b(c.written.data()), static_cast<DWORD>(c.written.size())),
              ERROR_SUCCESS);
    BYTE wbuf[16];
    DWORD size = sizeof wbuf;
    ASSERT_EQ(reg_query_value(key.get(), name, nullptr, wbuf, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(wbuf, wbuf + size), c.stored) << c.written.size();
    const std::string narrow_name(name.begin(), name.end());
    size = 0;
    ASSERT_EQ(reg_query_value(key.get(), narrow_name, nullptr, nullptr, &size), ERROR_SUCCESS);
    std::vector<BYTE> buf(size);
    ASSERT_EQ(reg_query_value(key.get(), narrow_name, nullptr, buf.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), c.narrow) << narrow_name;
  }

  // An 8-bit read into a buffer that is too small is refused with the size needed,
  // and nothing is written past the buffer.
  const std::u16string wide = u"4.61";
  ASSERT_EQ(reg_set_value(key.get(), u"Version", REG_SZ, reinterpret_cast<const BYTE*>(wide.data()), 8),
            ERROR_SUCCESS);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  DWORD size = sizeof buf;
  ASSERT_EQ(reg_query_value(key.get(), "Version", nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(buf, "4.61");
  std::memset(buf, 'x', sizeof buf);
  size = 4;
  EXPECT_EQ(reg_query_value(key.get(), "Version", nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(buf, 8), "xxxxxxxx");
}

TEST(RegistryWindowsResults, OneDwordForTypeAndSize) {
  TestRoot root;
  RegKey key;
  ASSERT_EQ(key.create(HKEY_CURRENT_USER, "Software\\Orvanta\\Shared"), ERROR_SUCCESS);
  ASSERT_EQ(key.set_string("Path", "C:\\logs"), ERROR_SUCCESS);  // 8 bytes with the NUL
  ASSERT_EQ(key.set_dword("Level", 3), ERROR_SUCCESS);
  struct Case {
    const char* name;
    bool with_data;
    DWORD in;
    LONG windows;
    DWORD out;
  } cases[] = {
      {"Path", true, 64, ERROR_SUCCESS, 8},  {"Path", true, 8, ERROR_SUCCESS, 8},
      {"Path", true, 5, ERROR_MORE_DATA, 8}, {"Path", false, 0, ERROR_SUCCESS, 8},
      {"Level", true, 4, ERROR_SUCCESS, 4},  {"Level", true, 2, ERROR_MORE_DATA, 4},
  };
  for (const Case& c : cases) {
    BYTE buf[64] = {};
    DWORD both = c.in;
    EXPECT_EQ(reg_query_value(key.get(), c.name, &both, c.with_data ? buf : nullptr, &both), c.windows)
        << c.name << " " << c.in;
    EXPECT_EQ(both, c.out) << c.name << " " << c.in;
  }
}

TEST(RegistryWindowsResults, SubkeysInWindowsOrder) {
  TestRoot root;
  RegKey parent;
  ASSERT_EQ(parent.create(HKEY_CURRENT_USER, "Software\\Orvanta\\Order"), ERROR_SUCCESS);
  for (const char* n : {"b", "A_B", "ab1", "Z", "_x", "`q", "[1", "\xE4", "a"}) {
    RegKey sub;
    ASSERT_EQ(sub.create(parent.get(), n), ERROR_SUCCESS) << n;
  }
  // Windows compares the names upper-cased: "_", "[" and "`" lie between "Z" and "a",
  // so they come after every letter; "\xE4" upper-cased is "\xC4".
  std::vector<std::string> names;
  std::string name;
  for (DWORD i = 0; reg_enum_key(parent.get(), i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "ab1", "A_B", "b", "Z", "[1", "_x", "`q", "\xE4"}));
  std::u16string wide;
  ASSERT_EQ(reg_enum_key(parent.get(), 2, &wide), ERROR_SUCCESS);
  EXPECT_EQ(wide, u"A_B");
}

}  // namespace
}  // namespace platform

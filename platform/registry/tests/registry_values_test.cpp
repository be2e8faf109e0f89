// Registry values: the types, exact byte counts through the 8-bit and wide calls,
// the buffer rules (234 with the size needed), enumeration order, deletion.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry.h"
#include "platform/test_root.h"

namespace platform {
namespace {

// Writes registry values through an open key and reads them back by name, by index and through the
// free functions that take a root and a path. The fixture creates the key before a test body runs,
// so the bodies can write through key_ at once. Text stored in one character form is read in the
// other, which shows that both forms reach the same value while sizes follow the caller's
// encoding. A table then compares types and exact bytes, and the last test follows the list of
// values through an update and deletions.
std::vector<BYTE> bytes(std::string_view s) { return std::vector<BYTE>(s.begin(), s.end()); }

class RegistryValues : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(key_.create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver"), 0); }
  // Declared before key_, so the key is destroyed first, while the root still exists.
  TestRoot root_;
  RegKey key_;
};

TEST_F(RegistryValues, TextKeepsItsBytesThroughBothForms) {
  // 8-bit with the NUL: 8 bytes in, 8 out; 16 through the wide call.
  const char text[] = "C:\\logs";
  ASSERT_EQ(reg_set_value(key_.get(), "InstallDir", REG_SZ, reinterpret_cast<const BYTE*>(text), 8), 0);
  DWORD type = 0, size = 0;
  // A null data pointer asks for type and size alone. The changed letter case shows that names
  // match regardless of case.
  EXPECT_EQ(reg_query_value(key_.get(), "installdir", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(reg_query_value(key_.get(), u"INSTALLDIR", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 16u);

  // Wide without the NUL: stored with it, as 8-bit text is.
  std::u16string version = u"4.61 [4.61.0.0001] x32 \u00C4";
  ASSERT_EQ(reg_set_value(key_.get(), u"MonitorVersion", REG_SZ, reinterpret_cast<const BYTE*>(version.data()),
                          static_cast<DWORD>(version.size() * 2)),
            0);
  BYTE buf[64];
  size = sizeof buf;
  ASSERT_EQ(reg_query_value(key_.get(), "MonitorVersion", &type, buf, &size), ERROR_SUCCESS);
  // The 24 characters plus the NUL make 25 bytes, with U+00C4 narrowed to the single byte 0xC4.
  // The explicit length keeps the NUL in the comparison.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("4.61 [4.61.0.0001] x32 \xC4\0", 25));

  // Too small: 234 and the size needed; nothing else changes.
  size = 4;
  EXPECT_EQ(reg_query_value(key_.get(), "MonitorVersion", &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, version.size() + 1);
  // A data buffer without a size is refused, since its capacity is unknown.
  EXPECT_EQ(reg_query_value(key_.get(), "MonitorVersion", &type, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(reg_query_value(key_.get(), "Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  std::string s;
  EXPECT_EQ(key_.get_string("InstallDir", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, "C:\\logs");
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Orvanta\\LumoPrinterDriver", u"MonitorVersion"), version);
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "Parit\xE4t", "1"), 0);
  // Case folding reaches beyond ASCII: the value set under byte 0xE4 is found under U+00C4.
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, u"software\\orvanta\\lumoprinterdriver", u"PARIT\u00C4T"), u"1");
}

TEST_F(RegistryValues, TypesRoundTrip) {
  ASSERT_EQ(key_.set_dword("Start", 0x12345678), 0);
  DWORD d = 0;
  EXPECT_EQ(key_.get_dword("Start", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0x12345678u);
  EXPECT_EQ(reg_get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "Start"), 0x12345678u);

  const BYTE bin[] = {0, 1, 2, 0xFF};
  ASSERT_EQ(reg_set_value(key_.get(), "Blob", REG_BINARY, bin, 4), 0);
  const char multi[] = "one\0two\0";
  // Nine bytes: four for each string with its NUL, and the literal's own NUL that ends the list.
  ASSERT_EQ(reg_set_value(key_.get(), "List", REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), 9), 0);
  const char expand[] = "%ProgramFiles%\\x";
  ASSERT_EQ(reg_set_value(key_.get(), "Path", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof expand), 0);
  ASSERT_EQ(reg_set_value(key_.get(), "", REG_SZ, reinterpret_cast<const BYTE*>("def"), 4), 0);

  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {"Blob", REG_BINARY, {0, 1, 2, 0xFF}},
      {"List", REG_MULTI_SZ, bytes(std::string_view(multi, 9))},
      {"Path", REG_EXPAND_SZ, bytes(std::string_view(expand, sizeof expand))},
      {"", REG_SZ, bytes(std::string_view("def", 4))},
  };
  for (const Case& c : cases) {
    DWORD type = 0;
    BYTE buf[64];
    // Set again for each case, because the query replaces the capacity with the value's length.
    DWORD size = sizeof buf;
    ASSERT_EQ(reg_query_value(key_.get(), c.name, &type, buf, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::vector<BYTE>(buf, buf + size), c.data) << c.name;
  }
  std::string s;
  EXPECT_EQ(key_.get_string("Start", &s), ERROR_INVALID_DATA);  // not text
}

TEST_F(RegistryValues, EnumerationOrderAndDeletion) {
  // Added out of alphabetical order, so insertion order can be told from sorted order, which would
  // put "Alpha" first.
  for (const char* n : {"zeta", "Alpha", "mid"}) ASSERT_EQ(key_.set_string(n, n), 0);
  ASSERT_EQ(key_.set_string("ALPHA", "again"), 0);  // updated where it stands, name kept
  std::vector<std::string> names;
  RegValue v;
  DWORD i = 0;
  LONG r;
  while ((r = reg_enum_value(key_.get(), i++, &v)) == ERROR_SUCCESS) names.push_back(v.name);
  EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  RegValueW w;
  ASSERT_EQ(reg_enum_value(key_.get(), 1, &w), ERROR_SUCCESS);
  EXPECT_EQ(w.name, u"Alpha");
  // Five UTF-16 units take 10 bytes and the NUL 2, so 12.
  EXPECT_EQ(w.data.size(), std::u16string(u"again").size() * 2 + 2);

  EXPECT_EQ(key_.delete_value("MID"), ERROR_SUCCESS);
  EXPECT_EQ(key_.delete_value("mid"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(reg_delete_value(key_.get(), u"zeta"), ERROR_SUCCESS);
  DWORD count = 0;
  EXPECT_EQ(reg_query_info_key(key_.get(), nullptr, &count), ERROR_SUCCESS);
  // Three values less "mid" and "zeta" leave "Alpha".
  EXPECT_EQ(count, 1u);
}

}  // namespace
}  // namespace platform

// Writing profile files: creation, appending sections, replacing keys in place,
// deleting, refusing texts that would break lines, and two processes writing one
// file at once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/profile.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

// The tests share this one path, and each builds a TestRoot before touching it. They rely on
// starting with no such file: the first test expects its first write to produce the whole content.
constexpr const char* kFile = "C:\\ProgramData\\CorvelDrvDev.ini";

// Reads the raw bytes instead of going through the profile calls, so line ends, order and spelling
// are checked too. A failed read gives "<missing>", which no expected content equals.
std::string bytes_of(const char* file = kFile) {
  std::string s;
  if (!read_whole_file(file, &s)) return "<missing>";
  return s;
}

TEST(ProfileWrite, CreatesAppendsAndReplacesInPlace) {
  TestRoot root;
  ASSERT_TRUE(WritePrivateProfileStringA("DRIVER", "ownAddress", "1", kFile));
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nownAddress=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("PRN1", "typ", "1", kFile));
  // "driver" matches [DRIVER], so the key goes to the end of that section, ahead of [PRN1], not to
  // the end of the file.
  ASSERT_TRUE(WritePrivateProfileStringA("driver", "MaxRetry", "5", kFile));
  // Only the value changes; the key keeps the spelling of its first write, ownAddress.
  ASSERT_TRUE(WritePrivateProfileStringA("DRIVER", "OWNADDRESS", "7", kFile));
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nownAddress=7\r\nMaxRetry=5\r\n[PRN1]\r\ntyp=1\r\n");
  ASSERT_TRUE(profile_write_int(kFile, "COM3", "Parit\xE4t", 0));
  // The default 9 differs from the stored 0, so a key that was not found would show.
  EXPECT_EQ(profile_get_int(kFile, "com3", "Parit\xE4t", 9), 0);
  ASSERT_TRUE(WritePrivateProfileStringW(u"COM3", u"Baudrate", u"9600", u"C:\\ProgramData\\CorvelDrvDev.ini"));
  EXPECT_EQ(profile_section_names(kFile), (std::vector<std::string>{"DRIVER", "PRN1", "COM3"}));
  EXPECT_EQ(profile_key_names(kFile, "COM3"), (std::vector<std::string>{"Parit\xE4t", "Baudrate"}));
}

TEST(ProfileWrite, KeepsEveryOtherLineByteForByte) {
  TestRoot root;
  // Mixes the awkward cases: blanks around a key and value, a comment that looks like a key, a
  // line ending in LF alone, an empty line and a last line with no end.
  const std::string original =
      "; made by hand\r\n[A]\r\n  key = old value  \r\n;note=kept\r\nother=1\n\r\n[B]\r\nx=1";
  ASSERT_TRUE(write_file_atomic(kFile, original));
  // The replaced line is written anew as key=new: its surrounding blanks go, the file's spelling
  // of the key stays.
  ASSERT_TRUE(WritePrivateProfileStringA("a", "KEY", "new", kFile));
  // The new key lands after the section's last filled line, before the empty line, and ends in CR
  // LF although its neighbour ends in LF.
  ASSERT_TRUE(WritePrivateProfileStringA("A", "added", "2", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("B", "x", "2", kFile));
  EXPECT_EQ(bytes_of(),
            "; made by hand\r\n[A]\r\nkey=new\r\n;note=kept\r\nother=1\nadded=2\r\n\r\n[B]\r\nx=2");
  // The last line has no end, so one must be added before the new header. The tail is three lines
  // of 5 bytes each, hence 15.
  ASSERT_TRUE(WritePrivateProfileStringA("C", "y", "3", kFile));
  EXPECT_EQ(bytes_of().substr(bytes_of().size() - 15), "x=2\r\n[C]\r\ny=3\r\n");
}

TEST(ProfileWrite, NullValueDeletesKeyNullKeyDeletesSection) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic(kFile, "[DRIVER]\r\na=1\r\nb=2\r\n[PRN1]\r\nid=1\r\n[DEBUG]\r\nc=3\r\n"));
  ASSERT_TRUE(WritePrivateProfileStringA("driver", "A", nullptr, kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("prn1", nullptr, nullptr, kFile));
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nb=2\r\n[DEBUG]\r\nc=3\r\n");
  // Deleting what is not there succeeds and changes nothing; no file is created.
  EXPECT_TRUE(WritePrivateProfileStringA("PRN1", nullptr, nullptr, kFile));
  EXPECT_TRUE(profile_delete_key(kFile, "DEBUG", "zzz"));
  EXPECT_TRUE(profile_delete_section("C:\\ProgramData\\none.ini", "X"));
  EXPECT_FALSE(file_exists("C:\\ProgramData\\none.ini"));
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nb=2\r\n[DEBUG]\r\nc=3\r\n");
}

TEST(ProfileWrite, RefusesTextsThatWouldBreakTheLines) {
  TestRoot root;
  const std::string original = "[S]\r\nk=v\r\n";
  ASSERT_TRUE(write_file_atomic(kFile, original));
  // std::string fields carry the value with an embedded NUL whole; a char pointer would end at
  // "nul".
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"S", "k", "line\r\nbreak"}, {"S", "k", "lf\n"},       {"S", "k", "cr\r"},
      {"S", "k", std::string("nul\0x", 5)}, {"S\r\n[T", "k", "v"}, {"S]", "k", "v"},
      {"S", "k\nj", "v"},           {"S", "k=j", "v"},       {"S", "", "v"},
      {"S", "[T]", "v"},            {"S", ";c", "v"},
  };
  for (const Case& c : cases) {
    // Cleared each time so that an error left by the previous case cannot pass for this one.
    set_last_error(0);
    EXPECT_FALSE(profile_write_string(kFile, c.section, c.key, c.value)) << c.key << "/" << c.value;
    EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(bytes_of(), original);
  }
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "a\r\nb=c", kFile));
  // The refusal has to come before the file is created.
  EXPECT_FALSE(WritePrivateProfileStringA("N", "k", "a\nb", "C:\\ProgramData\\new.ini"));
  EXPECT_FALSE(file_exists("C:\\ProgramData\\new.ini"));
  EXPECT_EQ(bytes_of(), original);
}

TEST(ProfileWrite, AFileThatCannotBeReadIsNotReplaced) {
  // Root ignores the mode bits, so the chmod below would not stop the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TestRoot root;
  ASSERT_TRUE(WritePrivateProfileStringA("DRIVER", "ownAddress", "1", kFile));
  const std::string native = to_native_path(kFile);
  // Write-only: the old content cannot be read, and treating that as an empty file would lose
  // [DRIVER].
  ASSERT_EQ(::chmod(native.c_str(), 0200), 0);
  EXPECT_FALSE(WritePrivateProfileStringA("PRN1", "typ", "1", kFile));
  EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
  ASSERT_EQ(::chmod(native.c_str(), 0644), 0);
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nownAddress=1\r\n");
}

TEST(ProfileWrite, FolderMustExistAndBareNamesLiveInTheWindowsFolder) {
  TestRoot root;
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", "C:\\ProgramData\\nofolder\\x.ini"));
  EXPECT_EQ(last_error(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", kFile));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "win.ini"));
  EXPECT_EQ(bytes_of("C:\\Windows\\win.ini"), "[S]\r\nk=v\r\n");
  // The text "v" reads as 0, while a file or key not found would give the default 3.
  EXPECT_EQ(GetPrivateProfileIntA("S", "k", 3, "WIN.INI"), 0u);
}

TEST(ProfileWrite, TwoProcessesWritingOneFileLoseNothing) {
  TestRoot root;
  const std::string helper = testing::test_bin_dir() + "/platform_profile_helper";
  testing::Child a(helper, {"write", kFile, "Keys", "a", "500"});
  // The section differs in case but must stay one; the prefixes differ, so 2 x 500 writes must
  // leave 1000 keys.
  testing::Child b(helper, {"write", kFile, "keys", "b", "500"});
  // Both run before either is waited for, so their writes can overlap. Each write changes one key
  // in a shared file, and one based on outdated content would drop the other process's key.
  ASSERT_TRUE(a.started() && b.started());
  EXPECT_EQ(a.wait_exit(120000), 0);
  EXPECT_EQ(b.wait_exit(120000), 0);
  EXPECT_EQ(profile_section_names(kFile).size(), 1u);
  ASSERT_EQ(profile_key_names(kFile, "KEYS").size(), 1000u);
  for (int i = 0; i < 500; ++i) {
    ASSERT_EQ(profile_get_int(kFile, "Keys", "a" + std::to_string(i), -1), i);
    ASSERT_EQ(profile_get_int(kFile, "Keys", "b" + std::to_string(i), -1), i);
  }
}

}  // namespace
}  // namespace platform

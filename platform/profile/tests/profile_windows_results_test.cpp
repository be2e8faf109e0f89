// The profile calls held against the results Windows gives: files with CR line
// ends, defaults with trailing blanks, names with blanks around them, and the
// neighbouring buffer, truncation and missing-file cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/profile.h"
#include "platform/test_root.h"

namespace platform {
namespace {

constexpr const char* kFile = "C:\\ProgramData\\rules.ini";

std::string bytes_of() {
  std::string s;
  return read_whole_file(kFile, &s) ? s : "<missing>";
}

struct Read {
  const char* section;  // null: the section list
  const char* key;      // null: the key list
  const char* default_value;
  DWORD size;
  std::string text;  // the buffer up to the answer, and the NUL(s) after it
  DWORD answer;
};

void expect_reads(const Read* begin, const Read* end, const char* file = kFile) {
  for (const Read* c = begin; c != end; ++c) {
    std::string buf(c->size + 4, 'x');
    DWORD n = GetPrivateProfileStringA(c->section, c->key, c->default_value, buf.data(), c->size, file);
    std::string where = std::string(c->section ? c->section : "(null)") + "/" + (c->key ? c->key : "(null)") + "/" +
                        std::to_string(c->size);
    EXPECT_EQ(n, c->answer) << where;
    EXPECT_EQ(buf.substr(0, c->text.size()), c->text) << where;
    EXPECT_EQ(buf.substr(c->size), "xxxx") << where << ": written past the buffer";
  }
}

TEST(ProfileWindowsResults, LinesEndingInCrAlone) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic(kFile, "[S]\ra=1\rb = two \r[T]\rc=3\r\n[U]\nd=4"));
  const Read reads[] = {
      {"S", "a", "-", 16, std::string("1\0", 2), 1},
      {"S", "b", "-", 16, std::string("two\0", 4), 3},
      {"T", "c", "-", 16, std::string("3\0", 2), 1},
      {"U", "d", "-", 16, std::string("4\0", 2), 1},
      {"S", nullptr, "", 16, std::string("a\0b\0\0", 5), 4},
      {nullptr, nullptr, "", 16, std::string("S\0T\0U\0\0", 7), 6},
  };
  expect_reads(std::begin(reads), std::end(reads));
  EXPECT_EQ(GetPrivateProfileIntA("s", "A", 9, kFile), 1u);

  // Changing one key keeps every other line and its end byte for byte.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "a", "7", kFile));
  ASSERT_TRUE(WritePrivateProfileStringA("T", "e", "5", kFile));
  EXPECT_EQ(bytes_of(), "[S]\ra=7\rb = two \r[T]\rc=3\r\ne=5\r\n[U]\nd=4");
}

TEST(ProfileWindowsResults, DefaultsLoseTheirTrailingBlanks) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic(kFile, "[S]\r\nk=value  \r\n"));
  const Read reads[] = {
      {"S", "none", "dflt   ", 16, std::string("dflt\0", 5), 4},
      {"S", "none", "  lead ", 16, std::string("  lead\0", 7), 6},
      {"S", "none", "    ", 16, std::string("\0", 1), 0},
      {"S", "none", "dflt\t", 16, std::string("dflt\t\0", 6), 5},  // only blanks go
      {"S", "none", "default  ", 4, std::string("def\0", 4), 3},
      {"S", "none", nullptr, 16, std::string("\0", 1), 0},
      {"Missing", "k", "d ", 16, std::string("d\0", 2), 1},
      {"S", "k", "d ", 16, std::string("value\0", 6), 5},
  };
  expect_reads(std::begin(reads), std::end(reads));
  expect_reads(std::begin(reads), std::begin(reads) + 1, "C:\\ProgramData\\missing.ini");

  char16_t wbuf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"S", u"none", u"wide  ", wbuf, 16, u"C:\\ProgramData\\rules.ini"), 4u);
  EXPECT_EQ(std::u16string(wbuf), u"wide");
  // The convenient form hands the default back as given.
  EXPECT_EQ(profile_get_string(kFile, "S", "none", "as given "), "as given ");
}

TEST(ProfileWindowsResults, NamesWithBlanksAroundThem) {
  TestRoot root;
  struct Write {
    const char* section;
    const char* key;
    const char* value;
  } writes[] = {
      {" DRIVER ", " MaxRetry ", "5"}, {"DRIVER", "MaxRetry", "6"}, {"\tDRIVER", "MaxRetry\t", "7"},
      {" COM3", "Baud ", "9600"},      {" COM3 ", "  Parity", "0"},
  };
  for (const Write& w : writes) ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, kFile)) << w.key;
  EXPECT_EQ(bytes_of(), "[DRIVER]\r\nMaxRetry=7\r\n[COM3]\r\nBaud=9600\r\nParity=0\r\n");

  const Read reads[] = {
      {" driver ", " maxretry ", "-", 16, std::string("7\0", 2), 1},
      {"DRIVER\t", "MaxRetry", "-", 16, std::string("7\0", 2), 1},
      {" COM3 ", nullptr, "", 16, std::string("Baud\0Parity\0\0", 13), 12},
  };
  expect_reads(std::begin(reads), std::end(reads));
  EXPECT_EQ(GetPrivateProfileIntA("  COM3", " Baud ", 0, kFile), 9600u);
  EXPECT_EQ(profile_get_int(kFile, " com3 ", " parity ", 5), 0);

  ASSERT_TRUE(WritePrivateProfileStringA(" COM3 ", " Parity ", nullptr, kFile));
  ASSERT_TRUE(WritePrivateProfileStringA(" DRIVER\t", nullptr, nullptr, kFile));
  EXPECT_EQ(bytes_of(), "[COM3]\r\nBaud=9600\r\n");
  // A key name that is all blanks is still refused.
  EXPECT_FALSE(WritePrivateProfileStringA("COM3", "   ", "1", kFile));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
}

TEST(ProfileWindowsResults, BuffersTruncationAndMissingFiles) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic(kFile, "[DEBUG]\r\nErrorFile=CorvelDrvErr\r\nx=\r\n[PRN1]\r\nid=1\r\n"));
  const Read reads[] = {
      {"DEBUG", "ErrorFile", "-", 13, std::string("CorvelDrvErr\0", 13), 12},  // exactly fits
      {"DEBUG", "ErrorFile", "-", 12, std::string("CorvelDrvEr\0", 12), 11},   // size - 1
      {"DEBUG", "ErrorFile", "-", 1, std::string("\0", 1), 0},
      {"DEBUG", "x", "dflt", 16, std::string("\0", 1), 0},  // present but empty: not the default
      {"DEBUG", nullptr, "", 6, std::string("Erro\0\0", 6), 4},       // key list cut: size - 2
      {"NONE", nullptr, "", 16, std::string("\0", 1), 0},             // keys of a missing section
      {nullptr, nullptr, "", 8, std::string("DEBUG\0\0\0", 8), 6},  // section list cut
  };
  expect_reads(std::begin(reads), std::end(reads));
  const Read missing[] = {
      {"DEBUG", "ErrorFile", "dflt", 16, std::string("dflt\0", 5), 4},
      {nullptr, nullptr, "", 16, std::string("\0", 1), 0},
  };
  expect_reads(std::begin(missing), std::end(missing), "C:\\ProgramData\\missing.ini");
  // A default handed back sets the last error ERROR_FILE_NOT_FOUND, as on Windows.
  char buf[16];
  set_last_error(0);
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "ErrorFile", "", buf, sizeof buf, kFile), 12u);
  EXPECT_EQ(last_error(), 0u);
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "none", "", buf, sizeof buf, kFile), 0u);
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  set_last_error(0);
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, "C:\\ProgramData\\missing.ini"), 0u);
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  // The "flush" call (only the file given) answers zero on Windows; nothing changes.
  set_last_error(5);
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, kFile));
  EXPECT_EQ(last_error(), 0u);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("DEBUG", "x", -1, kFile)), -1);
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("PRN1", "id", -1, "C:\\ProgramData\\missing.ini")), -1);
}

}  // namespace
}  // namespace platform

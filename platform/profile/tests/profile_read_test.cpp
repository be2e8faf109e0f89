// Reading profile files: the integer rule, strings with defaults and truncation,
// name comparison, and the section and key lists with the truncation answer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/profile.h"
#include "platform/test_root.h"

namespace platform {
namespace {

constexpr const char* kFile = "C:\\ProgramData\\test.ini";

void put(const std::string& bytes) { ASSERT_TRUE(write_file_atomic(kFile, bytes)); }

TEST(ProfileRead, IntegerRule) {
  TestRoot root;
  put("[S]\r\nplain=42\r\nneg=-5\r\nplus=+7\r\nblank=   \r\nempty=\r\ntrail=12abc\r\nalpha=abc\r\n"
      "spaced=  13  \r\nhex=0x10\r\nquoted=\"9\"\r\nwrap=4294967297\r\nsignonly=-\r\n");
  struct Case {
    const char* section;
    const char* key;
    INT expected;
  } cases[] = {
      {"S", "plain", 42},     {"s", "PLAIN", 42},   {"S", "neg", -5},     {"S", "plus", 7},
      {"S", "blank", 77},     {"S", "empty", 77},   {"S", "trail", 12},   {"S", "alpha", 0},
      {"S", "spaced", 13},    {"S", "hex", 0},      {"S", "quoted", 9},   {"S", "wrap", 1},
      {"S", "signonly", 0},   {"S", "missing", 77}, {"T", "plain", 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA(c.section, c.key, 77, kFile)), c.expected) << c.key;
    EXPECT_EQ(profile_get_int(kFile, c.section, c.key, 77), c.expected) << c.key;
  }
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(u"S", u"neg", 77, u"C:\\ProgramData\\test.ini")), -5);
  EXPECT_EQ(GetPrivateProfileIntA("S", "plain", 5, "C:\\ProgramData\\missing.ini"), 5u);
}

TEST(ProfileRead, StringsDefaultsAndTruncation) {
  TestRoot root;
  put("; comment\r\nbefore=ignored\r\n[DEBUG]\r\nErrorFile =  CorvelDrvErr  \r\nq='quoted'\r\n"
      "Parit\xE4t=1\r\nlf-only=yes\n[DEBUG]\r\nErrorFile=second\r\n");
  char buf[64];
  EXPECT_EQ(GetPrivateProfileStringA("debug", "errorfile", "x", buf, sizeof buf, kFile), 12u);
  EXPECT_STREQ(buf, "CorvelDrvErr");  // blanks trimmed, first section counts
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "ErrorFile", "x", buf, 5, kFile), 4u);
  EXPECT_STREQ(buf, "Corv");  // cut to the buffer less one
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "q", "", buf, sizeof buf, kFile), 6u);
  EXPECT_STREQ(buf, "quoted");
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "lf-only", "", buf, sizeof buf, kFile), 3u);
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "none", "dflt", buf, sizeof buf, kFile), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "none", nullptr, buf, sizeof buf, kFile), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetPrivateProfileStringA("", "before", "d", buf, sizeof buf, kFile), 1u);  // no section for it
  EXPECT_EQ(GetPrivateProfileStringA("DEBUG", "ErrorFile", "x", buf, 0, kFile), 0u);

  // ASCII letters without case, every other byte exactly.
  EXPECT_EQ(profile_get_string(kFile, "DEBUG", "PARIT\xE4T", "no"), "1");
  EXPECT_EQ(profile_get_string(kFile, "DEBUG", "PARIT\xC4T", "no"), "no");
  char16_t wbuf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"Debug", u"Parit\u00E4t", u"", wbuf, 16, u"C:\\ProgramData\\test.ini"), 1u);
  EXPECT_EQ(std::u16string(wbuf), u"1");
  EXPECT_EQ(profile_find_string(kFile, "DEBUG", "missing"), std::nullopt);
}

// Reads the section names the way the callers do: a fixed buffer first, and again
// with a bigger one while the answer is the truncation answer.
std::vector<std::string> read_names(DWORD first_size, int* reads) {
  std::vector<char> buffer(first_size);
  DWORD n = 0;
  *reads = 0;
  while (true) {
    ++*reads;
    n = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), kFile);
    if (n != buffer.size() - 2) break;
    buffer.resize(buffer.size() * 2);
  }
  std::vector<std::string> names;
  for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) names.emplace_back(p);
  return names;
}

TEST(ProfileRead, SectionListTruncationAndReread) {
  TestRoot root;
  put("[DRIVER]\r\na=1\r\n[DEBUG]\r\n[PRN1]\r\nb=2\r\nc=3\r\n");
  char buf[10];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, kFile), 8u);  // size - 2
  EXPECT_EQ(std::string(buf, 10), std::string("DRIVER\0D\0\0", 10));

  int reads = 0;
  EXPECT_EQ(read_names(10, &reads), (std::vector<std::string>{"DRIVER", "DEBUG", "PRN1"}));
  EXPECT_GE(reads, 2);  // (a list of exactly size - 2 also reads as cut: Windows has the same answer)
  char exact[19];  // 18 characters and the final NUL fit exactly
  EXPECT_EQ(GetPrivateProfileSectionNamesA(exact, sizeof exact, kFile), 18u);
  EXPECT_EQ(std::string(exact, 19), std::string("DRIVER\0DEBUG\0PRN1\0\0", 19));

  char16_t wbuf[8];
  EXPECT_EQ(GetPrivateProfileSectionNamesW(wbuf, 8, u"C:\\ProgramData\\test.ini"), 6u);
  EXPECT_EQ(std::u16string(wbuf, 8), std::u16string(u"DRIVER\0\0", 8));

  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, "C:\\ProgramData\\none.ini"), 0u);
  EXPECT_EQ(buf[0], '\0');

  // Key names: the list form of the string call with a null key.
  char keys[64];
  EXPECT_EQ(GetPrivateProfileStringA("prn1", nullptr, "", keys, sizeof keys, kFile), 4u);
  EXPECT_EQ(std::string(keys, 5), std::string("b\0c\0\0", 5));
  EXPECT_EQ(GetPrivateProfileStringA("PRN1", nullptr, "", keys, 3, kFile), 1u);
  EXPECT_EQ(profile_key_names(kFile, "DRIVER"), std::vector<std::string>{"a"});
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", keys, sizeof keys, kFile), 18u);
}

TEST(ProfileRead, EveryCallSeesTheFileAsItIsNow) {
  TestRoot root;
  put("[General]\r\nDllLogLevel=2\r\n");
  EXPECT_EQ(profile_get_int(kFile, "General", "DllLogLevel", 0), 2);
  put("[General]\r\nDllLogLevel=4\r\n");
  EXPECT_EQ(profile_get_int(kFile, "General", "DllLogLevel", 0), 4);
}

}  // namespace
}  // namespace platform

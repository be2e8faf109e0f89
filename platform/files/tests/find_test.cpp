// DOS wildcards and the FindFirst/FindNext enumeration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/test_root.h"

namespace platform {
namespace {

TEST(Wildcards, DosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"aedv*.log", "aedv(PRN1)05-1.log", true},
      {"AEDV*.LOG", "aedv(PRN1)05-1.log", true},
      {"aedv(PRN1)05-??.log", "aedv(PRN1)05-1.log", true},
      {"aedv(PRN1)05-??.log", "aedv(PRN1)05-12.log", true},
      {"aedv(PRN1)05-??.log", "aedv(PRN1)05-123.log", false},
      {"aedv(PRN1)05-??.log", "aedv(PRN1)05-1.log.bak", false},
      {"*.*", "noext", true},
      {"*.*", "a.b.c", true},
      {"*", "", true},
      {"*.log", "x.log.bak", false},
      {"oem*.inf", "OEM12.INF", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"file.", "file", true},
      {"aedv58(*.log", "aedv58(P)01-1.log", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(FindFiles, EnumeratesMatchesInNameOrder) {
  TestRoot root;
  ASSERT_EQ(create_directories("C:\\logs\\sub"), ERROR_SUCCESS);
  // The escapes are single bytes of the ANSI code page, while wname below gives the same letters
  // as UTF-16. Each file holds five bytes, which the size check relies on.
  for (const char* n : {"C:\\logs\\b.log", "C:\\logs\\A.log", "C:\\logs\\c.txt", "C:\\logs\\Gr\xFC\xDF.log"})
    ASSERT_TRUE(write_file_atomic(n, "12345"));

  FindFile find;
  ASSERT_TRUE(find.first("c:\\LOGS\\*.LOG"));
  // The first match is already in data() after first(), so it is stored before next() moves on.
  std::vector<std::string> names{find.data().name};
  EXPECT_EQ(find.data().size, 5u);
  EXPECT_EQ(find.data().attributes, FILE_ATTRIBUTE_NORMAL);
  while (find.next()) names.push_back(find.data().name);
  EXPECT_EQ(last_error(), ERROR_NO_MORE_FILES);
  // Capitals sort before small letters, so Gr comes ahead of b although matching ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"A.log", "Gr\xFC\xDF.log", "b.log"}));

  // Four files and one folder match, in the order A.log, Gr, b.log, c.txt, sub; the index 2 used
  // below for b.log depends on it.
  auto all = find_files("C:\\logs\\*");
  ASSERT_EQ(all.size(), 5u);  // no "." or ".."
  EXPECT_EQ(all.back().name, "sub");
  EXPECT_EQ(all.back().attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(find_files(u"C:\\logs\\gr*")[0].wname, u"Gr\u00FC\u00DF.log");

  // Times: the FILETIME and the Unix time tell the same instant as stat().
  struct stat st {};
  ASSERT_EQ(::stat(to_native_path("C:\\logs\\b.log").c_str(), &st), 0);
  const FindData& b = all[2];
  EXPECT_EQ(b.last_write_unix_ms / 1000, st.st_mtim.tv_sec);
  // A FILETIME counts 100-nanosecond steps from 1601: subtracting the distance to 1970 and
  // dividing by ten million gives Unix seconds.
  EXPECT_EQ((b.last_write_filetime - 116444736000000000ull) / 10000000ull, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  std::uint64_t ft = 0;
  ASSERT_TRUE(get_last_write_time("C:\\logs\\b.log", &ft));
  EXPECT_EQ(ft, b.last_write_filetime);

  // The used-up object can start a new search. A folder without a match and a missing folder give
  // different errors.
  EXPECT_FALSE(find.first("C:\\logs\\*.xyz"));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(find.first("C:\\nowhere\\*.log"));
  EXPECT_EQ(last_error(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace platform

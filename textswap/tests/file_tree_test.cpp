// The file-tree tools over small trees under a test root: what textswap replaces,
// what both tools pass over, and the exit statuses (filepurge's own cases are in
// filepurge/tests).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "console/console_main.h"
#include "file_tree_fixture.h"
#include "filepurge.h"
#include "platform/files.h"
#include "platform/text.h"
#include "textswap.h"

namespace {

using namespace file_tree_test;

TEST_F(FileTree, TextswapReplacesEveryExactMatchAndTracesEachStep) {
  EXPECT_EQ(textswap::RunReplace(u"C:\\new\\a.dll", u"C:\\t"), 3);
  EXPECT_EQ(Get("C:\\t\\a.dll"), "new");
  EXPECT_EQ(Get("C:\\t\\x\\a.dll"), "new");
  EXPECT_EQ(Get("C:\\t\\y\\a.dll\\a.dll"), "new");
  EXPECT_EQ(NativeGet("C:\\t\\x", "A.DLL"), "case");
  EXPECT_EQ(Get("C:\\t\\b.dll"), "other");
  EXPECT_TRUE(fs::is_directory(platform::to_native_path("C:\\t\\y\\a.dll")));
  const std::string t = trace_.text();
  EXPECT_EQ(t.rfind("Textswap start with: <C:\\new\\a.dll> <C:\\t>\n", 0), 0u) << t;
  EXPECT_NE(t.find("File C:\\t\\x\\a.dll successfully replaced\n"), std::string::npos) << t;
  EXPECT_NE(t.find("File C:\\t\\y\\a.dll\\a.dll successfully replaced\n"), std::string::npos) << t;
  EXPECT_TRUE(t.ends_with("File a.dll replaced 3 times\n")) << t;
}

TEST_F(FileTree, TextswapNeverOverwritesItsSourceInsideTheTree) {
  // The source lies in the tree, named once as the walk spells it and once in
  // another letter case: neither run may copy it onto itself.
  Put("C:\\t\\x\\a.dll", "source");
  EXPECT_EQ(textswap::RunReplace(u"C:\\t\\x\\a.dll", u"C:\\t"), 2);
  EXPECT_EQ(Get("C:\\t\\x\\a.dll"), "source");
  EXPECT_EQ(Get("C:\\t\\a.dll"), "source");
  EXPECT_EQ(textswap::RunReplace(u"c:\\T\\X\\a.dll", u"C:\\t"), 2);
  EXPECT_EQ(Get("C:\\t\\x\\a.dll"), "source");
}

TEST_F(FileTree, ReadOnlyTargetsAreHandled) {
  fs::permissions(platform::to_native_path("C:\\t\\x\\a.dll"), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(textswap::RunReplace(u"C:\\new\\a.dll", u"C:\\t"), 3);
  EXPECT_EQ(Get("C:\\t\\x\\a.dll"), "new");
}

TEST_F(FileTree, ALinkedFileOutOfTheTreeKeepsItsReadOnlyFlag) {
  // A read-only file outside the tree, reached through a file link inside it.
  Put("C:\\outside\\a.dll", "keep");
  const std::string outside = platform::to_native_path("C:\\outside\\a.dll");
  const auto read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::create_directories(platform::to_native_path("C:\\t\\z"));
  fs::create_symlink(outside, platform::to_native_path("C:\\t\\z") + "/a.dll");
  struct Case {
    const char* tool;
    int (*run)();
  } cases[] = {
      {"textswap", [] { return textswap::RunReplace(u"C:\\new\\a.dll", u"C:\\t"); }},
      {"filepurge", [] { return filepurge::RunDelete(u"a.dll", u"C:\\t"); }},
  };
  for (const Case& c : cases) {
    fs::permissions(outside, read_only);
    fs::remove(platform::to_native_path("C:\\t\\z") + "/a.dll");
    fs::create_symlink(outside, platform::to_native_path("C:\\t\\z") + "/a.dll");
    c.run();
    EXPECT_EQ(fs::status(outside).permissions(), read_only) << c.tool;
    EXPECT_EQ(Get("C:\\outside\\a.dll"), "keep") << c.tool;
  }
}

TEST_F(FileTree, AFailedCopyIsTracedWithItsErrorAndTheWalkGoesOn) {
  // The new version is gone: every copy fails, each with its own error line,
  // and the walk still reaches the second target.
  Put("C:\\t\\gone.dll", "old1");
  Put("C:\\t\\x\\gone.dll", "old2");
  EXPECT_EQ(textswap::RunReplace(u"C:\\new\\gone.dll", u"C:\\t"), 0);
  const std::string t = trace_.text();
  EXPECT_NE(t.find("Error 2 during replace of file: C:\\t\\gone.dll\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Error 2 during replace of file: C:\\t\\x\\gone.dll\n"), std::string::npos) << t;
  EXPECT_TRUE(t.ends_with("File gone.dll replaced 0 times\n")) << t;
  EXPECT_EQ(Get("C:\\t\\x\\gone.dll"), "old2");
}

TEST_F(FileTree, TextswapRefusesANewVersionThatIsNotARegularFile) {
  const std::string folder = platform::to_native_path("C:\\new");
  ASSERT_EQ(::mkfifo((folder + "/pipe.dll").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", folder + "/device.dll");
  fs::create_directory(folder + "/folder.dll");
  for (const char16_t* source : {u"C:\\new\\pipe.dll", u"C:\\new\\device.dll", u"C:\\new\\folder.dll"}) {
    Put("C:\\t\\x\\" + platform::utf16_to_utf8(source).substr(7), "old");
    const std::size_t before = trace_.text().size();
    EXPECT_EQ(textswap::RunReplace(source, u"C:\\t"), 0);
    EXPECT_EQ(trace_.text().substr(before), "The new file is not a regular file: " + platform::utf16_to_utf8(source) + "\n");
    EXPECT_EQ(Get("C:\\t\\x\\" + platform::utf16_to_utf8(source).substr(7)), "old");
  }
}

TEST_F(FileTree, TextswapTakesARelativeSourceFromTheCurrentFolder) {
  // The walk changes the current folder: a relative source must still name the
  // file it named when the run began. One case lies outside the drive folders,
  // so its paths stay native.
  const std::string plain = root_.path() + "/plain";
  fs::create_directories(plain + "/tree/sub");
  std::ofstream(plain + "/x.txt") << "new";
  const std::string drive = platform::to_native_path("C:\\t");
  struct Case {
    std::string cwd;
    const char16_t* file;
    const char16_t* folder;
    std::string target;  // a native file that must be replaced
  } cases[] = {
      {platform::to_native_path("C:\\new"), u"a.dll", u"../t", drive + "/x/a.dll"},
      {drive, u"../new/a.dll", u".", drive + "/y/a.dll/a.dll"},
      {plain, u"x.txt", u"tree", plain + "/tree/sub/x.txt"},
      {plain + "/tree", u"../x.txt", u".", plain + "/tree/sub/x.txt"},
  };
  const fs::path home = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cwd + " " + platform::utf16_to_utf8(c.file));
    std::ofstream(c.target, std::ios::binary) << "old";
    fs::current_path(c.cwd);
    EXPECT_GE(textswap::RunReplace(c.file, c.folder), 1);
    std::string text;
    platform::read_whole_file(c.target, &text);
    EXPECT_EQ(text, "new");
  }
  fs::current_path(home);
}

TEST_F(FileTree, RunsThatHandleNothing) {
  struct Case {
    const char* what;
    int result;
    const char* trace;
  };
  const Case cases[] = {
      {"textswap with a bare name that names no file here", textswap::RunReplace(u"a.dll", u"C:\\t"), ""},
      {"filepurge with a path", filepurge::RunDelete(u"x\\a.dll", u"C:\\t"), "File x\\a.dll deleted 0 times\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_TRUE(trace_.text().ends_with(cases[1].trace)) << trace_.text();
  EXPECT_EQ(trace_.text().find("Textswap"), std::string::npos);
  EXPECT_TRUE(Exists("C:\\t\\a.dll"));
}

TEST(ExitStatus, CountsAndWrongArgumentsOnEightBits) {
  const std::pair<int, int> cases[] = {{0, 0}, {3, 3}, {254, 254}, {255, 254}, {256, 254}, {100000, 254}, {-1, 255}};
  for (auto [result, status] : cases) EXPECT_EQ(installtools::ExitStatus(result), status) << result;
}

}  // namespace

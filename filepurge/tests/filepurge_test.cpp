// filepurge over small trees under a test root: what it deletes and passes over,
// its trace lines, and the program's argument count and exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_tree_fixture.h"
#include "filepurge.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

using namespace file_tree_test;

// Most tests here call RunDelete in the test process on the fixture's tree, then compare three
// things: the count returned, the files left on disk, and the trace text. The last one starts the
// built program instead, to check how arguments and the count become an exit status. Each run
// deletes for real, so expected counts depend on the tree as it stands before that call.
TEST_F(FileTree, FilepurgeDeletesExactMatchesAndKeepsFolders) {
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\t"), 3);
  EXPECT_FALSE(Exists("C:\\t\\a.dll"));
  // Folder x also holds A.DLL, so the exact name is joined to the native folder path; the next
  // check shows that the file differing only in case survived.
  EXPECT_FALSE(fs::exists(platform::to_native_path("C:\\t\\x") + "/a.dll"));
  EXPECT_EQ(NativeGet("C:\\t\\x", "A.DLL"), "case");
  // A folder bearing the searched name is neither deleted nor counted.
  EXPECT_TRUE(fs::is_directory(platform::to_native_path("C:\\t\\y\\a.dll")));
  const std::string t = trace_.text();
  EXPECT_EQ(t.rfind("Filepurge start with: <a.dll> <C:\\t>\n", 0), 0u) << t;
  EXPECT_NE(t.find("File C:\\t\\a.dll successfully deleted\n"), std::string::npos);
  EXPECT_TRUE(t.ends_with("File a.dll deleted 3 times\n")) << t;
}

// A missing folder gives 0, the same result as a tree without matches; only the trace tells them
// apart. Comparing the whole text also shows that no start line is written.
TEST_F(FileTree, MissingFolderIsTracedAndCountsZero) {
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\nothere"), 0);
  EXPECT_EQ(trace_.text(), "Cannot switch to the destination directory: C:\\nothere\n");
}

TEST_F(FileTree, RelativeFolderIsTheTreeFromTheCurrentFolder) {
  // The current folder belongs to the whole process, so it stays changed for code that runs after
  // this line.
  ASSERT_EQ(::chdir(platform::to_native_path("C:\\t").c_str()), 0);
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"x"), 1);
  EXPECT_FALSE(fs::exists(platform::to_native_path("C:\\t\\x") + "/a.dll"));
  // The copy above x stays, which shows the walk began at x and not at the current folder.
  EXPECT_TRUE(Exists("C:\\t\\a.dll"));
}

TEST_F(FileTree, LinkedFoldersAreNotWalked) {
  // A link back to the top would loop; one out of the tree would reach files
  // that are not the tree's.
  Put("C:\\outside\\a.dll", "keep");
  fs::create_directory_symlink(platform::to_native_path("C:\\t"), platform::to_native_path("C:\\t\\x\\loop"));
  fs::create_directory_symlink(platform::to_native_path("C:\\outside"), platform::to_native_path("C:\\t\\out"));
  // The count stays at 3, as without the links; following the link to the outside folder would
  // have added its file.
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\t"), 3);
  EXPECT_EQ(Get("C:\\outside\\a.dll"), "keep");
}

// The trace shows the path in the form the caller gave, with forward slashes.
TEST_F(FileTree, NativeFolderPathsWork) {
  const std::string native = platform::to_native_path("C:\\t");
  EXPECT_EQ(filepurge::RunDelete(u"b.dll", platform::utf8_to_utf16(native)), 1);
  EXPECT_NE(trace_.text().find("File " + native + "/b.dll successfully deleted"), std::string::npos);
}

// Uses its own root instead of the fixture, with two matching files. The first entry of args is
// the program and the rest are its arguments.
TEST(TreeToolPrograms, ArgumentCountAndExitStatus) {
  platform::TestRoot root;
  Put("C:\\t\\a.dll", "x");
  Put("C:\\t\\s\\a.dll", "x");
  const std::string trace = root.path() + "/trace.txt";
  const std::string bin = platform::executable_dir() + "/../bin/";
  struct Case {
    std::vector<std::string> args;
    DWORD status;
  };
  // Order matters: the two wrong calls come first and must delete nothing, so that the last one
  // still finds both files and ends with status 2.
  const Case cases[] = {
      {{bin + "filepurge", "a.dll"}, 255},
      {{bin + "filepurge", "a.dll", "C:\\t", "extra"}, 255},
      {{bin + "filepurge", "a.dll", "C:\\t"}, 2},
  };
  for (const Case& c : cases) {
    platform::Process p;
    platform::ProcessOptions options;
    // Sends the child's trace lines to a file, which the test reads after all the runs.
    options.environment["ORVANTA_DEBUG_OUTPUT"] = trace;
    ASSERT_TRUE(p.start(c.args[0], std::vector<std::string>(c.args.begin() + 1, c.args.end()), options));
    ASSERT_EQ(p.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(p.exit_code(), c.status) << c.args.size();
  }
  std::string text;
  platform::read_whole_file(trace, &text);
  EXPECT_EQ(text.rfind("Filepurge start with: <a.dll> <C:\\t>\n", 0), 0u) << "wrong argument counts trace nothing";
}

}  // namespace

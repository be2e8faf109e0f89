// The file-tree tools over small trees under a test root: what is replaced or
// deleted, what is passed over, the trace lines and the exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "console/console_main.h"
#include "filepurge.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/text.h"
#include "textswap.h"

namespace fs = std::filesystem;

namespace {

void Put(const std::string& windows_path, const std::string& text) {
  std::string native = platform::to_native_path(windows_path);
  fs::create_directories(fs::path(native).parent_path());
  std::ofstream(native, std::ios::binary) << text;
}

std::string Get(const std::string& windows_path) {
  std::string text;
  platform::read_whole_file(windows_path, &text);
  return text;
}

std::string NativeGet(const std::string& windows_folder, const std::string& name) {
  std::string text;
  platform::read_whole_file(platform::to_native_path(windows_folder) + "/" + name, &text);
  return text;
}

bool Exists(const std::string& windows_path) { return fs::exists(platform::to_native_path(windows_path)); }

// C:\t holds a.dll at the top, in x, a case variant A.DLL in x, and a folder
// named a.dll holding another a.dll; C:\new\a.dll is the new version.
class FileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("C:\\new\\a.dll", "new");
    Put("C:\\t\\a.dll", "old1");
    Put("C:\\t\\x\\a.dll", "old2");
    // Made natively: the path layer would find the existing a.dll for it.
    std::ofstream(platform::to_native_path("C:\\t\\x") + "/A.DLL", std::ios::binary) << "case";
    Put("C:\\t\\y\\a.dll\\a.dll", "old3");
    Put("C:\\t\\b.dll", "other");
  }
  platform::TestRoot root_;
  platform::ScopedDebugCapture trace_;
};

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

TEST_F(FileTree, FilepurgeDeletesExactMatchesAndKeepsFolders) {
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\t"), 3);
  EXPECT_FALSE(Exists("C:\\t\\a.dll"));
  EXPECT_FALSE(fs::exists(platform::to_native_path("C:\\t\\x") + "/a.dll"));
  EXPECT_EQ(NativeGet("C:\\t\\x", "A.DLL"), "case");
  EXPECT_TRUE(fs::is_directory(platform::to_native_path("C:\\t\\y\\a.dll")));
  const std::string t = trace_.text();
  EXPECT_EQ(t.rfind("Filepurge start with: <a.dll> <C:\\t>\n", 0), 0u) << t;
  EXPECT_NE(t.find("File C:\\t\\a.dll successfully deleted\n"), std::string::npos);
  EXPECT_TRUE(t.ends_with("File a.dll deleted 3 times\n")) << t;
}

TEST_F(FileTree, RunsThatHandleNothing) {
  struct Case {
    const char* what;
    int result;
    const char* trace;
  };
  const Case cases[] = {
      {"textswap without a backslash", textswap::RunReplace(u"a.dll", u"C:\\t"), ""},
      {"filepurge with a path", filepurge::RunDelete(u"x\\a.dll", u"C:\\t"), "File x\\a.dll deleted 0 times\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.what;
  EXPECT_TRUE(trace_.text().ends_with(cases[1].trace)) << trace_.text();
  EXPECT_EQ(trace_.text().find("Textswap"), std::string::npos);
  EXPECT_TRUE(Exists("C:\\t\\a.dll"));
}

TEST_F(FileTree, MissingFolderIsTracedAndCountsZero) {
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\nothere"), 0);
  EXPECT_EQ(trace_.text(), "Cannot switch to the destination directory: C:\\nothere\n");
}

TEST_F(FileTree, RelativeFolderIsTheTreeFromTheCurrentFolder) {
  ASSERT_EQ(::chdir(platform::to_native_path("C:\\t").c_str()), 0);
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"x"), 1);
  EXPECT_FALSE(fs::exists(platform::to_native_path("C:\\t\\x") + "/a.dll"));
  EXPECT_TRUE(Exists("C:\\t\\a.dll"));
}

TEST_F(FileTree, LinkedFoldersAreNotWalked) {
  // A link back to the top would loop; one out of the tree would reach files
  // that are not the tree's.
  Put("C:\\outside\\a.dll", "keep");
  fs::create_directory_symlink(platform::to_native_path("C:\\t"), platform::to_native_path("C:\\t\\x\\loop"));
  fs::create_directory_symlink(platform::to_native_path("C:\\outside"), platform::to_native_path("C:\\t\\out"));
  EXPECT_EQ(filepurge::RunDelete(u"a.dll", u"C:\\t"), 3);
  EXPECT_EQ(Get("C:\\outside\\a.dll"), "keep");
}

TEST_F(FileTree, NativeFolderPathsWork) {
  const std::string native = platform::to_native_path("C:\\t");
  EXPECT_EQ(filepurge::RunDelete(u"b.dll", platform::utf8_to_utf16(native)), 1);
  EXPECT_NE(trace_.text().find("File " + native + "/b.dll successfully deleted"), std::string::npos);
}

TEST(ExitStatus, CountsAndWrongArgumentsOnEightBits) {
  const std::pair<int, int> cases[] = {{0, 0}, {3, 3}, {254, 254}, {255, 254}, {256, 254}, {100000, 254}, {-1, 255}};
  for (auto [result, status] : cases) EXPECT_EQ(installtools::ExitStatus(result), status) << result;
}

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
  const Case cases[] = {
      {{bin + "filepurge", "a.dll"}, 255},
      {{bin + "filepurge", "a.dll", "C:\\t", "extra"}, 255},
      {{bin + "filepurge", "a.dll", "C:\\t"}, 2},
  };
  for (const Case& c : cases) {
    platform::Process p;
    platform::ProcessOptions options;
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

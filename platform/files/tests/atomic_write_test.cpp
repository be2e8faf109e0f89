// Atomic replacement against writers that die: a writer killed at any moment leaves
// the old or the new content and no temporary file that outlives the next write;
// stale temporary files go, files still held by a writer and other names stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

std::set<std::string> names_in(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Whether `content` is one whole version the helper writes: `bytes` of one letter.
bool whole_version(const std::string& content, std::size_t bytes) {
  return content.size() == bytes && content.find_first_not_of(content[0]) == std::string::npos;
}

TEST(AtomicWrite, KilledWritersLeaveNoTemporaryFile) {
  TestRoot root;
  constexpr const char* kFile = "C:\\ProgramData\\settings.ini";
  constexpr std::size_t kBytes = 256 * 1024;
  const std::string helper = testing::test_bin_dir() + "/platform_files_helper";
  for (int i = 0; i < 200; ++i) {
    testing::Child writer(helper, {"rewrite", kFile, std::to_string(kBytes)});
    ASSERT_TRUE(writer.started());
    ASSERT_EQ(writer.read_line(30000), "written") << "round " << i;
    writer.kill_hard();  // lands somewhere in a later rewrite
    ASSERT_EQ(writer.wait_exit(30000), 128 + SIGKILL);
    std::string content;
    ASSERT_TRUE(read_whole_file(kFile, &content));
    ASSERT_TRUE(whole_version(content, kBytes)) << "round " << i;
  }
  ASSERT_TRUE(write_file_atomic(kFile, "[S]\r\nk=v\r\n"));
  EXPECT_EQ(names_in(root.native("C:\\ProgramData")), std::set<std::string>{"settings.ini"});
}

TEST(AtomicWrite, StaleTemporaryFilesGoWithTheNextWrite) {
  TestRoot root;
  const std::string folder = root.native("C:\\ProgramData");
  auto make = [&](const std::string& name) {
    int fd = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << name;
    return fd;
  };
  ::close(make(".f.ini.tmp.4000000.0"));  // its writer is gone
  ::close(make(".f.ini.tmp.notes"));      // not a temporary name
  ::close(make(".g.ini.tmp.4000000.1"));  // another file's
  int held = make(".f.ini.tmp.4000000.2");  // a writer still at work holds it
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &fl), 0);

  ASSERT_TRUE(write_file_atomic("C:\\ProgramData\\f.ini", "new"));
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"f.ini", ".f.ini.tmp.notes", ".g.ini.tmp.4000000.1",
                                                     ".f.ini.tmp.4000000.2"}));
  ::close(held);  // the writer dies: its file goes with the next write
  ASSERT_TRUE(copy_file("C:\\ProgramData\\f.ini", "C:\\ProgramData\\f.ini", false));
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"f.ini", ".f.ini.tmp.notes", ".g.ini.tmp.4000000.1"}));
  std::string content;
  ASSERT_TRUE(read_whole_file("C:\\ProgramData\\f.ini", &content));
  EXPECT_EQ(content, "new");
}

// Only a regular file is replaced; whatever else stands at the path stays, and the
// write fails with access denied.
TEST(AtomicWrite, OnlyARegularFileIsReplaced) {
  TestRoot root;
  const std::string folder = root.native("C:\\ProgramData");
  const std::string outside = root.path() + "/outside.txt";
  std::filesystem::create_directories(folder);
  {
    std::ofstream(outside) << "outside";
  }
  std::filesystem::create_symlink(outside, folder + "/link.ini");
  std::filesystem::create_symlink("/dev/null", folder + "/device.ini");
  std::filesystem::create_symlink(folder + "/missing", folder + "/dangling.ini");
  ASSERT_EQ(::mkfifo((folder + "/pipe.ini").c_str(), 0600), 0);
  std::filesystem::create_directory(folder + "/folder.ini");
  for (const char* name : {"link.ini", "device.ini", "dangling.ini", "pipe.ini", "folder.ini"}) {
    const auto before = std::filesystem::symlink_status(folder + "/" + name).type();
    set_last_error(0);
    EXPECT_FALSE(write_file_atomic(std::string("C:\\ProgramData\\") + name, "new")) << name;
    EXPECT_EQ(last_error(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
    EXPECT_EQ(std::filesystem::symlink_status(folder + "/" + name).type(), before) << name;
  }
  std::string content;
  ASSERT_TRUE(read_whole_file(outside, &content));
  EXPECT_EQ(content, "outside");
  EXPECT_FALSE(std::filesystem::exists(folder + "/missing"));

  // A regular file is replaced and keeps its mode; a missing one is made.
  ASSERT_TRUE(write_file_atomic("C:\\ProgramData\\plain.ini", "old"));
  std::filesystem::permissions(folder + "/plain.ini", std::filesystem::perms::owner_read);
  ASSERT_TRUE(write_file_atomic("C:\\ProgramData\\plain.ini", "new"));
  ASSERT_TRUE(read_whole_file("C:\\ProgramData\\plain.ini", &content));
  EXPECT_EQ(content, "new");
  EXPECT_EQ(std::filesystem::status(folder + "/plain.ini").permissions(), std::filesystem::perms::owner_read);
}

}  // namespace
}  // namespace platform

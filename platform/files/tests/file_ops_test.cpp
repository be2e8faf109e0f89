// File operations: folders, the open dispositions, appending, moves, copies and
// atomic replacement, with the Win32 error numbers the callers test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/test_root.h"

namespace platform {
namespace {

// A failed read is recorded without stopping the test, so the caller's comparison still runs on
// whatever the string then holds.
std::string content_of(const PathArg& p) {
  std::string s;
  EXPECT_TRUE(read_whole_file(p, &s));
  return s;
}

TEST(Folders, CreateWithParentsAnswersCreatedThenExists) {
  TestRoot root;
  // One call makes every missing level, here three folders below ProgramData. The result is an
  // error number rather than a bool, so a repeated call can be told from a first one.
  EXPECT_EQ(create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config"), ERROR_SUCCESS);
  EXPECT_TRUE(directory_exists("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config"));
  EXPECT_EQ(create_directories("C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\config"), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(last_error(), ERROR_ALREADY_EXISTS);

  // Only the last component is made by create_directory: C:\x is missing here, so y has no parent
  // and the error names the path, not the file.
  EXPECT_FALSE(create_directory("C:\\x\\y"));
  EXPECT_EQ(last_error(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(create_directory("C:\\x"));
  EXPECT_FALSE(create_directory("C:\\X"));  // the same folder in other case
  EXPECT_EQ(last_error(), ERROR_ALREADY_EXISTS);

  // The file keeps the folder from being empty, so removal must fail until the file has been
  // deleted.
  ASSERT_TRUE(write_file_atomic("C:\\x\\f.txt", "1"));
  EXPECT_FALSE(remove_directory("C:\\x"));
  EXPECT_EQ(last_error(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(delete_file("C:\\x"));  // a folder is no file
  EXPECT_TRUE(delete_file("C:\\x\\F.TXT"));
  EXPECT_TRUE(remove_directory("C:\\x"));
  EXPECT_EQ(get_file_attributes("C:\\x"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
}

TEST(FileHandle, DispositionsAndTheirErrors) {
  TestRoot root;
  File f;
  EXPECT_FALSE(f.open("C:\\missing\\a.txt", GENERIC_READ, Disposition::OpenExisting));
  EXPECT_EQ(last_error(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(f.open("C:\\a.txt", GENERIC_READ, Disposition::OpenExisting));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);

  // OpenAlways succeeds either way, so the last error tells the cases apart: success for a file
  // just made, already exists for one that was there, as the reopening below shows.
  ASSERT_TRUE(f.open("C:\\a.txt", GENERIC_READ | GENERIC_WRITE, Disposition::OpenAlways));
  EXPECT_FALSE(f.existed());
  EXPECT_EQ(last_error(), ERROR_SUCCESS);
  ASSERT_TRUE(f.write("hello"));
  EXPECT_EQ(f.size(), 5);
  // Offset 1 of the five bytes leaves four to read; got reports those four although the buffer has
  // room for eight.
  ASSERT_TRUE(f.seek(1, 0));
  char buf[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(f.read(buf, sizeof buf, &got));
  EXPECT_EQ(std::string(buf, got), "ello");
  // Truncation cuts at the current position, so seeking to 2 first turns five bytes into two.
  ASSERT_TRUE(f.seek(2, 0));
  ASSERT_TRUE(f.truncate());
  EXPECT_EQ(f.size(), 2);
  f.close();

  ASSERT_TRUE(f.open("C:\\A.TXT", GENERIC_WRITE, Disposition::OpenAlways));
  EXPECT_TRUE(f.existed());
  EXPECT_EQ(last_error(), ERROR_ALREADY_EXISTS);
  File g;
  EXPECT_FALSE(g.open("C:\\a.txt", GENERIC_WRITE, Disposition::CreateNew));
  EXPECT_EQ(last_error(), ERROR_FILE_EXISTS);
  // The file held two bytes after the truncation; CreateAlways empties it even though f still has
  // it open.
  ASSERT_TRUE(g.open("C:\\a.txt", GENERIC_WRITE, Disposition::CreateAlways));
  EXPECT_EQ(g.size(), 0);
  EXPECT_FALSE(g.open("C:\\Windows", GENERIC_READ, Disposition::OpenExisting));
  EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
}

// Each round adds 6 bytes through a and 4 through b, so 100 rounds must give 1000. If a handle
// wrote at a position of its own instead of the current end, the writes would overlap and the
// total would fall short.
TEST(FileHandle, AppendersSharingAFileLoseNothing) {
  TestRoot root;
  File a, b, reader;
  ASSERT_TRUE(a.open_append("C:\\log.txt"));
  ASSERT_TRUE(b.open_append("C:\\log.txt"));
  ASSERT_TRUE(reader.open("C:\\log.txt", GENERIC_READ, Disposition::OpenExisting));  // shared reading
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(a.write("aaaa\r\n"));
    ASSERT_TRUE(b.write("bb\r\n"));
  }
  // Handle a counts the bytes written through b as well, since the size is that of the file.
  EXPECT_EQ(a.size(), 100 * 10);
  std::uint64_t size = 0;
  ASSERT_TRUE(get_file_size("C:\\log.txt", &size));
  EXPECT_EQ(size, 1000u);
}

TEST(MoveAndCopy, ReplaceRulesAndAtomicWrite) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic("C:\\a.log", "old"));
  ASSERT_TRUE(write_file_atomic("C:\\a.bak", "older"));
  // Without the replace flag an existing target blocks the move, and its content must come through
  // unchanged.
  EXPECT_FALSE(move_file("C:\\a.log", "C:\\a.bak", 0));
  EXPECT_EQ(last_error(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(content_of("C:\\a.bak"), "older");
  ASSERT_TRUE(move_file("C:\\A.LOG", "C:\\a.bak", MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
  EXPECT_FALSE(file_exists("C:\\a.log"));
  EXPECT_EQ(content_of("C:\\a.bak"), "old");
  EXPECT_FALSE(move_file("C:\\nothing", "C:\\x", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);

  // The last argument forbids an existing target. Here the target is the source itself, which
  // exists, so the copy is refused.
  EXPECT_FALSE(copy_file("C:\\a.bak", "C:\\a.bak", true));
  EXPECT_EQ(last_error(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(copy_file("C:\\a.bak", "C:\\b.txt", true));
  ASSERT_TRUE(write_file_atomic("C:\\b.txt", "new content"));
  EXPECT_EQ(content_of("C:\\b.txt"), "new content");
  EXPECT_EQ(content_of("C:\\a.bak"), "old");
  ASSERT_TRUE(copy_file("C:\\b.txt", "C:\\a.bak", false));
  EXPECT_EQ(content_of("C:\\a.bak"), "new content");
  // No temporary files are left behind.
  EXPECT_EQ(find_files("C:\\.*").size(), 0u);
}

TEST(MoveAndCopy, MoveAcrossFileSystemsCopies) {
  struct stat shm {};
  struct stat tmp {};
  TestRoot root;
  // On a single file system a plain rename would do, and the copying path would go untested, so
  // the device numbers must differ.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(root.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  // This target lies outside the test root; the process id keeps test processes running at once
  // from sharing it.
  std::string other = "/dev/shm/orvanta-move-" + std::to_string(::getpid());
  ASSERT_TRUE(write_file_atomic("C:\\src.txt", "payload"));
  // A rename cannot cross file systems, so this fails without the copy flag. The source must
  // survive the refusal, because the next move needs it.
  EXPECT_FALSE(move_file("C:\\src.txt", other, MOVEFILE_REPLACE_EXISTING));  // copying not allowed
  ASSERT_TRUE(move_file("C:\\src.txt", other, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED |
                                                 MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(file_exists("C:\\src.txt"));
  EXPECT_EQ(content_of(other), "payload");
  // Nothing in the test root covers this file, so it is deleted by hand.
  delete_file(other);
}

TEST(FolderAccess, NewFoldersGetModeAndGroupExistingOnesKeepTheirs) {
  TestRoot root;
  ASSERT_TRUE(create_directory("C:\\Keep"));
  ::chmod(to_native_path("C:\\Keep").c_str(), 0700);
  // The process's own group can be given to a folder without extra privilege.
  const gid_t group = getgid();
  // Keep has mode 0700, unlike the 02750 asked for here, so a change to the existing parent would
  // show in the last mode check.
  EXPECT_EQ(create_directories("C:\\Keep\\A\\B", FolderAccess{02750, group}), ERROR_SUCCESS);
  struct stat st {};
  for (const char* folder : {"C:\\Keep\\A", "C:\\Keep\\A\\B"}) {
    ASSERT_EQ(::stat(to_native_path(folder).c_str(), &st), 0);
    // The mask drops the file type bits but keeps the set-group-ID bit, the leading 2 in 02750.
    EXPECT_EQ(st.st_mode & 07777, 02750u) << folder;
    EXPECT_EQ(st.st_gid, group);
  }
  ASSERT_EQ(::stat(to_native_path("C:\\Keep").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(create_directories("C:\\Keep\\A", FolderAccess{}), ERROR_ALREADY_EXISTS);
}

TEST(FileOpen, NoFollowRefusesALinkAsTheLastComponent) {
  TestRoot root;
  ASSERT_TRUE(write_file_atomic("C:\\target.txt", "keep"));
  ASSERT_EQ(::symlink(to_native_path("C:\\target.txt").c_str(), to_native_path("C:\\link.log").c_str()), 0);
  File f;
  // The final argument is the one under test: true refuses the link, while the otherwise equal
  // call below passes false and opens through it.
  EXPECT_FALSE(f.open("C:\\link.log", GENERIC_WRITE, Disposition::OpenAlways, true, true));
  EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(f.open("C:\\link.log", GENERIC_WRITE, Disposition::OpenAlways, true, false));
  // Refusing links must not get in the way of making an ordinary new file.
  ASSERT_TRUE(f.open("C:\\new.log", GENERIC_WRITE, Disposition::OpenAlways, true, true));
  EXPECT_FALSE(f.existed());
}

}  // namespace
}  // namespace platform

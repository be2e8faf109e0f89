// Opening a program's own file where others may write: what someone may plant in
// its place (links, a pipe, a folder, a file of their own) is never written through
// and never blocks.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/test_root.h"

namespace platform {
namespace {

// Puts a link, pipe or folder where the program's log belongs, then checks that open_owned_file
// and File::open both refuse it. The other tests cover the ordinary case (append, cut, create) and
// a log owned by another user. Each works on real files below its own TestRoot and judges by what
// is on disk afterwards, so a refusal that had already changed something would still show up.
struct Planted {
  const char* name;
  // Puts something at `at`; `outside` is a file of the program's that must stay as it is.
  std::function<void(const std::string& at, const std::string& outside)> plant;
  int refusal;  // the errno of open_owned_file
};

const Planted kPlanted[] = {
    {"symlink", [](const std::string& at, const std::string& outside) { ASSERT_EQ(::symlink(outside.c_str(), at.c_str()), 0); }, ELOOP},
    {"hard link", [](const std::string& at, const std::string& outside) { ASSERT_EQ(::link(outside.c_str(), at.c_str()), 0); }, EMLINK},
    {"fifo", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, ENXIO},
    {"folder", [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0777), 0); }, EISDIR},
};

TEST(OwnedFile, WhatIsPlantedInItsPlaceIsRefusedAndTheFileOutsideStaysAsItIs) {
  for (const Planted& p : kPlanted) {
    SCOPED_TRACE(p.name);
    TestRoot root;
    const std::string outside = to_native_path("C:\\secret.txt");
    const std::string log = to_native_path("C:\\log.txt");
    ASSERT_TRUE(write_file_atomic(outside, "secret", FileAccess{0600, {}}));
    // An ASSERT that fails inside plant only leaves the lambda, so the checks below still run.
    p.plant(log, outside);
    // Appending, cutting and plain read-write must all end in the same errno. The read-write round
    // matters for the pipe: Linux opens a fifo with O_RDWR even when nobody reads it, so ENXIO is
    // not a given there.
    for (int flags : {O_WRONLY | O_APPEND | O_CREAT, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR}) {
      // Cleared so that a value left by the previous round cannot pass for this one.
      errno = 0;
      EXPECT_EQ(open_owned_file(log.c_str(), flags, 0644), -1);
      EXPECT_EQ(errno, p.refusal);
    }
    File f;
    EXPECT_FALSE(f.open(log, GENERIC_WRITE, Disposition::OpenAlways, true, true));
    EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(f.open(log, GENERIC_WRITE, Disposition::CreateAlways, true, true));
    std::string content;
    ASSERT_TRUE(read_whole_file(outside, &content));
    EXPECT_EQ(content, "secret");
    // The calls above asked for 0644; a mode still at 0600 shows that no permission change went
    // through a link either.
    struct stat st {};
    ASSERT_EQ(::stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(owned_file_refusal(p.refusal).empty());
  }
}

TEST(OwnedFile, OwnFileIsAppendedOrCutAndAMissingOneCreated) {
  TestRoot root;
  const std::string log = to_native_path("C:\\log.txt");
  // Without O_CREAT a missing file is an error and is not made; this has to run before the first
  // creating open.
  EXPECT_EQ(open_owned_file(log.c_str(), O_WRONLY | O_APPEND, 0644), -1);
  EXPECT_EQ(errno, ENOENT);
  int fd = open_owned_file(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  // The caller gets a descriptor in blocking mode, whatever was used while opening it.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(::write(fd, "one\n", 4), 4);
  ::close(fd);
  fd = open_owned_file(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0640);
  EXPECT_EQ(::write(fd, "two\n", 4), 4);
  ::close(fd);
  std::string content;
  ASSERT_TRUE(read_whole_file(log, &content));
  EXPECT_EQ(content, "one\ntwo\n");
  fd = open_owned_file(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_TRUE(read_whole_file(log, &content));
  EXPECT_EQ(content, "");
}

TEST(OwnedFile, AnotherUsersFileIsReplacedWhenCreatingAndRefusedOtherwise) {
  // Only a privileged process can chown a file to another user.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TestRoot root;
  const std::string log = to_native_path("C:\\log.txt");
  ASSERT_TRUE(write_file_atomic(log, "theirs", FileAccess{0666, {}}));
  ASSERT_EQ(::chown(log.c_str(), 65534, 65534), 0);
  // Mode 0666 would let anyone write here, so the refusal rests on the owner alone. It is tested
  // first because the creating open below replaces the file.
  EXPECT_EQ(open_owned_file(log.c_str(), O_WRONLY | O_APPEND, 0644), -1);
  EXPECT_EQ(errno, EPERM);
  int fd = open_owned_file(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "ours", 4), 4);
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  // "theirsours" would mean the old file had been appended to; "ours" alone, with owner 0, shows a
  // new one.
  std::string content;
  ASSERT_TRUE(read_whole_file(log, &content));
  EXPECT_EQ(content, "ours");
}

}  // namespace
}  // namespace platform

// Entries planted in place of a program's file (see planted_file.h).
#include "testkit/planted_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "testkit/wait.h"

namespace testkit {
namespace {
// The constructor writes a file with known content and mode, then puts a link to it, or a pipe,
// where a program is going to write. A test runs that program through RunsWithoutBlocking and then
// asks Untouched, which compares both the file outside and the planted entry with what the
// constructor set up.
constexpr char kSecret[] = "secret";
}  // namespace

const char* PlantedName(Planted kind) {
  switch (kind) {
    case Planted::Symlink: return "symbolic link";
    case Planted::HardLink: return "hard link";
    case Planted::Fifo: return "fifo";
  }
  return "?";
}

PlantedFile::PlantedFile(Planted kind, std::string at, std::string outside)
    : kind_(kind), at_(std::move(at)), outside_(std::move(outside)) {
  int fd = ::open(outside_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    (void)!::write(fd, kSecret, sizeof kSecret - 1);
    ::close(fd);
  }
  ::chmod(outside_.c_str(), 0600);
  switch (kind) {
    case Planted::Symlink: (void)!::symlink(outside_.c_str(), at_.c_str()); break;
    case Planted::HardLink: (void)!::link(outside_.c_str(), at_.c_str()); break;
    case Planted::Fifo: (void)!::mkfifo(at_.c_str(), 0666); break;
  }
}

PlantedFile::~PlantedFile() {
  if (reader_ >= 0) ::close(reader_);
}

bool PlantedFile::Untouched() const {
  struct stat st {};
  if (::stat(outside_.c_str(), &st) != 0 || (st.st_mode & 07777) != 0600) return false;
  char buf[64];
  int fd = ::open(outside_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof kSecret - 1) || std::string(buf, n) != kSecret) return false;
  // lstat looks at the entry itself; stat would follow a symbolic link and report the file
  // outside.
  if (::lstat(at_.c_str(), &st) != 0) return false;
  switch (kind_) {
    case Planted::Symlink: return S_ISLNK(st.st_mode);
    // The two links are the outside name and the planted one; a writer that replaced the planted
    // name with a new file would leave a count of 1.
    case Planted::HardLink: return S_ISREG(st.st_mode) && st.st_nlink == 2;
    case Planted::Fifo: return S_ISFIFO(st.st_mode);
  }
  return false;
}

bool PlantedFile::RunsWithoutBlocking(const std::function<void()>& work, int ms) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    work();
    done = true;
  });
  const bool ended = WaitUntil([&] { return done.load(); }, ms);
  // A writer's blocking open of a pipe returns once a reader exists, so this lets the join below
  // finish. O_NONBLOCK keeps this open from waiting in its turn.
  if (!ended && kind_ == Planted::Fifo && reader_ < 0) reader_ = ::open(at_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  runner.join();
  return ended;
}

}  // namespace testkit

// Mapping and creating the shared card file (see card_shm.h).
#include "profibus_vendor/card_shm.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace pbcard {

// One process creates a card's file and others open it, and all then work on the same pages
// through a shared mapping. The file is filled under a temporary name and renamed into place, so
// an opener never meets a half-written one. A CardShmMap owns both the mapping and the descriptor.
// Opening takes no lock; users hold a ShmLock around their later accesses.
std::string card_shm_path(int card) {
  const char* root = std::getenv("ORVANTA_ROOT");
  std::string dir = std::string(root ? root : "") + "/pbcard";
  return dir + "/card" + std::to_string(card) + ".mem";
}

static CardShm* map_fd(int fd) {
  void* p = mmap(nullptr, sizeof(CardShm), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<CardShm*>(p);
}

std::unique_ptr<CardShmMap> CardShmMap::open(int card) {
  if (card < 0 || card > 7) return nullptr;
  std::string path = card_shm_path(card);
  // O_NOFOLLOW makes the open fail when the card file's name is a symbolic link.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st{};
  // The size is checked before mapping, as touching pages beyond the end of a shorter file would
  // raise SIGBUS.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) < sizeof(CardShm)) {
    ::close(fd);
    return nullptr;
  }
  CardShm* shm = map_fd(fd);
  if (!shm) {
    ::close(fd);
    return nullptr;
  }
  if (shm->side.magic != kMagic) {
    munmap(shm, sizeof(CardShm));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<CardShmMap>(new CardShmMap(shm, path, fd));
}

std::unique_ptr<CardShmMap> CardShmMap::create(int card, const std::string& banner,
                                               const std::string& answer) {
  if (card < 0 || card > 7) return nullptr;
  std::string path = card_shm_path(card);
  std::string dir = path.substr(0, path.rfind('/'));
  ::mkdir(dir.c_str(), 0700);
  // A fresh file each time: a mapping left by an earlier run keeps its own copy.
  std::string tmp = path + ".new";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // The file grows from empty with zero bytes, so the counters, stamps and fault knobs start at 0
  // without being set below.
  if (ftruncate(fd, sizeof(CardShm)) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return nullptr;
  }
  CardShm* shm = map_fd(fd);
  if (!shm) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return nullptr;
  }
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The mutex lies in memory that several processes map, so it must be process-shared; robust lets
  // ShmLock recover it from a dead holder.
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&shm->side.mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  SidePage& s = shm->side;
  s.state = CardState::booting;
  s.version_major = 8;
  s.version_minor = 7;
  s.ready_word_on_boot = 0x1234;
  s.reset_indicator = 0;
  // Texts are padded with spaces or cut, with no closing NUL: a banner of 5 characters gets 15
  // spaces.
  std::memset(s.banner, ' ', kBannerSize);
  std::memcpy(s.banner, banner.data(), std::min(banner.size(), kBannerSize));
  std::memset(s.answer, ' ', kAnswerSize);
  std::memcpy(s.answer, answer.data(), std::min(answer.size(), kAnswerSize));
  // This copies the fields set above, so it comes after them. It needs no lock while the file has
  // only its temporary name.
  write_boot_image(shm);
  s.magic = kMagic;
  // The rename replaces an earlier card file in one step; mappings of that file then find
  // present() false.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    munmap(shm, sizeof(CardShm));
    ::close(fd);
    ::unlink(tmp.c_str());
    return nullptr;
  }
  return std::unique_ptr<CardShmMap>(new CardShmMap(shm, path, fd));
}

CardShmMap::~CardShmMap() {
  munmap(shm_, sizeof(CardShm));
  ::close(fd_);
}

bool CardShmMap::present() const {
  struct stat st {};
  // The descriptor stays valid after the file is removed or replaced, but its link count falls to
  // 0. A check by path would find the new file instead.
  return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

ShmLock::ShmLock(CardShm* shm) : shm_(shm) {
  // EOWNERDEAD still means the lock is held. Without marking the mutex consistent, the unlock
  // would leave it unusable for good.
  if (pthread_mutex_lock(&shm_->side.mutex) == EOWNERDEAD)
    pthread_mutex_consistent(&shm_->side.mutex);
}

ShmLock::~ShmLock() { pthread_mutex_unlock(&shm_->side.mutex); }

void write_boot_image(CardShm* shm) {
  SidePage& s = shm->side;
  std::memcpy(shm->mem, s.banner, kBannerSize);
  // The minor number comes first: a card made by create holds 7 at 0x34 and 8 at 0x35.
  shm->mem[0x34] = s.version_minor;
  shm->mem[0x35] = s.version_major;
  std::memcpy(shm->mem + 0x1C04, &s.reset_indicator, 2);
  std::memcpy(shm->mem + 0x1C06, &s.ready_word_on_boot, 2);
}

}  // namespace pbcard

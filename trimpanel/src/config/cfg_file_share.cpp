// Sharing of definition files through non-waiting open-file-description locks.
#include "config/cfg_file_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Opens a definition file, locks it and then confirms that the locked file is still the one at the
// path. An open first tries an exclusive lock with write access, then a shared one with read
// access. The lock belongs to the open descriptor, so closing the file releases it, and read_all
// works on that same descriptor.
constexpr int kAttempts = 3;

bool lockWhole(int fd, bool exclusive) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  // Length 0 from offset 0 covers the file to its end, however far it grows.
  fl.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

bool CfgFileShare::open_as(const std::string& path, bool write) {
  // A writer that replaced the file after this open saw the old file: open again so
  // the lock and the content belong to the file now at the path.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    file_.close();
    if (write) {
      DWORD attributes = platform::get_file_attributes(path);
      // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
      // look read-only and never be created.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        platform::set_last_error(ERROR_ACCESS_DENIED);
        return false;
      }
    }
    const DWORD access = write ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    if (!file_.open(path, access, write ? platform::Disposition::OpenAlways : platform::Disposition::OpenExisting))
      return false;
    if (!lockWhole(file_.fd(), write)) {
      file_.close();
      platform::set_last_error(ERROR_SHARING_VIOLATION);
      return false;
    }
    struct stat held {}, now {};
    if (fstat(file_.fd(), &held) == 0 && stat(platform::to_native_path(path).c_str(), &now) == 0 &&
        held.st_ino == now.st_ino && held.st_dev == now.st_dev)
      return true;
  }
  file_.close();
  platform::set_last_error(ERROR_SHARING_VIOLATION);
  return false;
}

CfgFileShare::Mode CfgFileShare::open(const std::string& path) {
  close();
  if (open_as(path, true)) return mode_ = Mode::kReadWrite;
  // This takes a fresh shared lock, so it fails too while a writer holds the file.
  if (open_as(path, false)) return mode_ = Mode::kRead;
  return mode_ = Mode::kNone;
}

void CfgFileShare::close() {
  file_.close();
  mode_ = Mode::kNone;
}

bool CfgFileShare::read_all(std::string* content) {
  content->clear();
  const std::int64_t size = file_.size();
  if (size < 0 || !file_.seek(0, 0)) return false;
  content->resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < content->size()) {
    DWORD got = 0;
    // A read may return fewer bytes than asked; zero bytes before the expected size means the file
    // shrank.
    if (!file_.read(content->data() + done, static_cast<DWORD>(content->size() - done), &got) || got == 0) return false;
    done += got;
  }
  return true;
}

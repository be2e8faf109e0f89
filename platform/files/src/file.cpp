// File: an open file with the CreateFile dispositions, reads, writes, seeks and size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/owned_file.h"
#include "root_internal.h"

namespace platform {

// Wraps one descriptor and gives it Windows open, read, write and seek behaviour, with failures
// told through the last error. open() closes what was held, turns the access and disposition into
// open(2) flags, and hands over to open_owned() when links must not be followed. The object owns
// fd_, where -1 means closed; a move leaves the source at -1 so that the descriptor is closed
// once. The other calls work at the file position the kernel keeps, so a seek decides where the
// next read, write or truncate acts.
File::File(File&& other) noexcept : fd_(other.fd_), existed_(other.existed_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    existed_ = other.existed_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

// May be called repeatedly: fd_ becomes -1, so a second call, or the destructor afterwards, does
// not close a number the system may have given to another file.
void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The old file is closed even when the new open fails. Success sets the last error too, so a
// caller can tell an opened file from a created one.
bool File::open(const PathArg& path, DWORD access, Disposition disposition, bool append,
                bool no_follow) {
  close();
  existed_ = false;
  std::string native = to_native_path(path);
  int flags = O_CLOEXEC;
  bool want_read = access & GENERIC_READ;
  bool want_write = (access & GENERIC_WRITE) || append;
  // Appending implies writing: GENERIC_READ with `append` gives O_RDWR, `append` alone O_WRONLY,
  // and no access bits at all O_RDONLY.
  flags |= want_read && want_write ? O_RDWR : want_write ? O_WRONLY : O_RDONLY;
  if (append) flags |= O_APPEND;
  if (no_follow) return open_owned(native, flags, disposition);
  int fd = -1;
  switch (disposition) {
    case Disposition::CreateNew:
      // O_EXCL makes the existence test and the creation one step, so of two processes creating
      // the same name only one succeeds.
      fd = ::open(native.c_str(), flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) {
        set_last_error(ERROR_FILE_EXISTS);
        return false;
      }
      break;
    case Disposition::OpenExisting:
      fd = ::open(native.c_str(), flags);
      existed_ = fd >= 0;
      break;
    case Disposition::TruncateExisting:
      fd = ::open(native.c_str(), flags | O_TRUNC);
      existed_ = fd >= 0;
      break;
    case Disposition::CreateAlways:
    case Disposition::OpenAlways: {
      int extra = disposition == Disposition::CreateAlways ? O_TRUNC : 0;
      // Open first, create when missing; tells whether the file was there before.
      for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        // Another process may create or remove the file between the two opens. ENOENT here
        // followed by EEXIST below means it appeared in between, so the loop opens it again; ten
        // rounds bound the race. existed_ stays false when the second open made the file.
        fd = ::open(native.c_str(), flags | extra);
        if (fd >= 0) {
          existed_ = true;
          break;
        }
        if (errno != ENOENT) break;
        fd = ::open(native.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST) break;
      }
      break;
    }
  }
  if (fd < 0) {
    if (no_follow && errno == ELOOP) {
      set_last_error(ERROR_ACCESS_DENIED);
      return false;
    }
    set_error_for_path(errno, native);
    return false;
  }
  struct stat st {};
  // A folder opens without error when only reading is asked for, so it has to be turned away here.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    set_last_error(ERROR_ACCESS_DENIED);
    return false;
  }
  fd_ = fd;
  bool reports_existing = disposition == Disposition::CreateAlways || disposition == Disposition::OpenAlways;
  // ERROR_ALREADY_EXISTS accompanies a true result here: CreateAlways on a present file cuts it,
  // returns true and leaves that code.
  set_last_error(reports_existing && existed_ ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return true;
}

// Reached from open() with no_follow, after the old descriptor was closed and existed_ cleared.
// The checks on links, file type and owner are made by open_owned_file.
bool File::open_owned(const std::string& native, int flags, Disposition disposition) {
  const bool create = disposition != Disposition::OpenExisting && disposition != Disposition::TruncateExisting;
  const bool truncate = disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting;
  if (disposition == Disposition::CreateNew) {
    struct stat st {};
    // lstat sees the name itself, so a symbolic link counts as existing even when it leads
    // nowhere.
    if (::lstat(native.c_str(), &st) == 0) {
      set_last_error(ERROR_FILE_EXISTS);
      return false;
    }
  }
  struct stat before {};
  // Must be asked before opening, because afterwards the file is there in either case.
  const bool was_there = ::lstat(native.c_str(), &before) == 0;
  int fd = open_owned_file(native.c_str(), flags | (create ? O_CREAT : 0) | (truncate ? O_TRUNC : 0), 0666);
  if (fd < 0) {
    // Saved first, since setting the last error may make system calls that change errno; it is put
    // back for the caller below.
    const int err = errno;
    if (is_owned_file_refusal(err)) {
      set_last_error(ERROR_ACCESS_DENIED);
    } else {
      set_error_for_path(err, native);
    }
    errno = err;
    return false;
  }
  fd_ = fd;
  existed_ = was_there;
  bool reports_existing = disposition == Disposition::CreateAlways || disposition == Disposition::OpenAlways;
  set_last_error(reports_existing && existed_ ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return true;
}

// One successful read may bring fewer bytes than asked for. At the end of the file the result is
// true with *read at 0.
bool File::read(void* buffer, DWORD size, DWORD* read) {
  if (read) *read = 0;
  if (fd_ < 0) {
    set_last_error(ERROR_INVALID_HANDLE);
    return false;
  }
  while (true) {
    ssize_t n = ::read(fd_, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      set_last_error_from_errno(errno);
      return false;
    }
    if (read) *read = static_cast<DWORD>(n);
    return true;
  }
}

// Repeats after short writes until all bytes are out: if 100 bytes are asked for and 60 go first,
// the next call starts at byte 60. On failure *written tells how many got through.
bool File::write(const void* data, DWORD size, DWORD* written) {
  if (written) *written = 0;
  if (fd_ < 0) {
    set_last_error(ERROR_INVALID_HANDLE);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = done;
      set_last_error_from_errno(errno);
      return false;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return true;
}

bool File::seek(std::int64_t offset, int origin, std::int64_t* new_position) {
  if (fd_ < 0) {
    set_last_error(ERROR_INVALID_HANDLE);
    return false;
  }
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (new_position) *new_position = pos;
  return true;
}

std::int64_t File::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    set_last_error(ERROR_INVALID_HANDLE);
    return -1;
  }
  return st.st_size;
}

// The current position becomes the new size: seek to 100 in a 300-byte file and 100 bytes remain.
// A position past the end lengthens the file.
bool File::truncate() {
  off_t pos = fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
  if (pos < 0 || ::ftruncate(fd_, pos) != 0) {
    set_last_error(fd_ < 0 ? ERROR_INVALID_HANDLE : set_last_error_from_errno(errno));
    return false;
  }
  return true;
}

bool File::flush() {
  if (fd_ < 0 || ::fsync(fd_) != 0) {
    if (fd_ < 0) {
      set_last_error(ERROR_INVALID_HANDLE);
    } else {
      set_last_error_from_errno(errno);
    }
    return false;
  }
  return true;
}

}  // namespace platform

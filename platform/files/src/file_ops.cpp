// File and folder operations on Windows or native paths: attributes, sizes, times,
// folders, delete, move (atomic rename, or copy and delete across file systems),
// copy, and whole-file reads and atomic replacement.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "root_internal.h"
#include "temp_beside.h"

namespace platform {

// Carries out Windows-style file operations with POSIX calls on translated paths. Failures travel
// as errno through the internal helpers and become a last error in the public calls, mostly by
// set_error_for_path, which uses parent_of to tell a missing file from a missing folder. Copies
// and atomic writes share one path: fill a TempBeside next to the target, set its mode, then
// commit it under the final name. Moves rename first and copy only across file systems. Since
// errno is the channel between the layers, cleanup calls must not disturb it before it is read.
std::string parent_of(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

namespace {

// stat of `path`; a failure sets the last error as Windows would for the path.
bool stat_path(const PathArg& path, struct stat* st) {
  const std::string native = to_native_path(path);
  if (::stat(native.c_str(), st) == 0) return true;
  set_error_for_path(errno, native);
  return false;
}

std::uint64_t filetime_of(const struct stat& st) { return filetime_from_timespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec); }

// Continues after short writes and interruptions. On false, errno is that of the failed write and
// part of the data may already be in the file.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Renames `from` onto `to`; without `replace`, an existing `to` stays and EEXIST is set.
bool rename_native(const std::string& from, const std::string& to, bool replace) {
  if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
  // The kernel tests for `to` and renames in one step, so a file that appears at the last moment
  // is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS means the file system or kernel lacks the no-replace rename; only then is a
  // separate lstat used. Other errors, EEXIST among them, go to the caller as they are.
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Copies the bytes of `from` into a temporary file beside `to` and renames it into
// place, so `to` never holds half a copy.
bool copy_native(const std::string& from, const std::string& to, bool replace, bool sync) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    // A folder can be opened for reading, and fstat on it succeeds without setting errno, so the
    // reason is supplied here.
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    ::close(in);
    return false;
  }
  TempBeside temp(to);
  if (!temp.ok()) {
    // close may change errno, and the caller reports the reason why the temporary file could not
    // be made.
    int saved = errno;
    ::close(in);
    errno = saved;
    return false;
  }
  const int out = temp.fd();
  bool ok = true;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file and a complete copy; a negative count is a read error and
      // keeps the copy from being committed.
      ok = n == 0;
      break;
    }
    ok = write_all(out, buffer, static_cast<std::size_t>(n));
  }
  int saved = errno;
  ::close(in);
  errno = saved;
  // The source's permission bits go on before the commit, so the file never shows under its final
  // name with the temporary file's mode.
  if (ok) ::fchmod(out, st.st_mode & 07777);
  // The data must reach the disk before the rename, because move_file deletes the source
  // afterwards.
  if (ok && sync) ok = ::fsync(out) == 0;
  return ok && temp.commit(replace);
}

}  // namespace

// Windows has two codes where POSIX has ENOENT. For a missing "/a/b/c.txt" the answer is
// ERROR_FILE_NOT_FOUND if "/a/b" exists, else ERROR_PATH_NOT_FOUND. Pass errno in at once, as the
// stat here may change it.
DWORD set_error_for_path(int err, const std::string& native) {
  if (err == ENOENT) {
    struct stat st {};
    DWORD code = ::stat(parent_of(native).c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    set_last_error(code);
    return code;
  }
  if (err == ENOTDIR) {
    set_last_error(ERROR_PATH_NOT_FOUND);
    return ERROR_PATH_NOT_FOUND;
  }
  return set_last_error_from_errno(err);
}

std::uint64_t filetime_from_timespec(std::int64_t sec, long nsec) {
  constexpr std::uint64_t kEpochDiff = 116444736000000000ull;  // 1601 -> 1970 in 100 ns
  // One second is 10,000,000 units and one unit is 100 ns, the rest being dropped: sec 1 and nsec
  // 550 give 116444736010000005.
  return kEpochDiff + static_cast<std::uint64_t>(sec) * 10000000ull + static_cast<std::uint64_t>(nsec) / 100u;
}

// The result depends on nothing but the bytes, so separate processes get the same name for the
// same key. InterProcessLock builds its lock file names from it: processes using different
// constants here would lock different files and no longer exclude each other.
std::string hash_hex(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// stat follows links, so the type and the read-only flag describe the target, and a link that
// leads nowhere fails as a missing file.
DWORD get_file_attributes(const PathArg& path) {
  std::string native = to_native_path(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    set_error_for_path(errno, native);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes;
  if (S_ISDIR(st.st_mode)) {
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISREG(st.st_mode)) {
    attributes = FILE_ATTRIBUTE_NORMAL;
  } else {
    attributes = FILE_ATTRIBUTE_DEVICE;
  }
  // Looks at the owner's write bit, not at whether this process may write. FILE_ATTRIBUTE_NORMAL
  // is valid only alone, so it goes: a file of mode 0444 yields just FILE_ATTRIBUTE_READONLY.
  if (!(st.st_mode & S_IWUSR)) attributes = (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
  struct stat lst {};
  if (::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

// Devices, pipes and sockets count as files here, since only folders are ruled out.
bool file_exists(const PathArg& path) {
  DWORD a = get_file_attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool directory_exists(const PathArg& path) {
  DWORD a = get_file_attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool get_file_size(const PathArg& path, std::uint64_t* size) {
  struct stat st {};
  if (!stat_path(path, &st)) return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool get_last_write_time(const PathArg& path, std::uint64_t* filetime) {
  struct stat st {};
  if (!stat_path(path, &st)) return false;
  if (filetime) *filetime = filetime_of(st);
  return true;
}

// Returns the same code it leaves as the last error. An existing folder gives
// ERROR_ALREADY_EXISTS, which callers that only need the folder should accept beside
// ERROR_SUCCESS.
DWORD create_directories(const PathArg& path) {
  std::string native = to_native_path(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    DWORD code = S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    set_last_error(code);
    return code;
  }
  std::string parent = parent_of(native);
  if (parent != native && !make_directories_native(parent)) return set_last_error_from_errno(errno);
  if (::mkdir(native.c_str(), 0777) != 0) {
    // Another process may have made the folder since the stat above.
    if (errno == EEXIST) {
      set_last_error(ERROR_ALREADY_EXISTS);
      return ERROR_ALREADY_EXISTS;
    }
    return set_last_error_from_errno(errno);
  }
  set_last_error(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

DWORD create_directories(const PathArg& path, const FolderAccess& access) {
  std::string native = to_native_path(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    DWORD code = S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    set_last_error(code);
    return code;
  }
  // Walk down from the top, creating what is missing; each folder made here gets
  // its mode and group before anything can be put into it by someone else.
  std::size_t pos = 1;
  while (true) {
    // Starting at 1 skips the root slash. "/a/b" gives "/a" first, then find returns npos and
    // substr takes the whole path for the last round.
    pos = native.find('/', pos);
    std::string part = native.substr(0, pos);
    // Mode 0700 keeps others out until the group and final mode are set. Folders that already
    // existed take the EEXIST way and keep their access.
    if (::mkdir(part.c_str(), 0700) == 0) {
      // The group comes before the mode, so the wider mode never opens the folder to the group it
      // was created with.
      if (access.group && ::chown(part.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(*access.group)) != 0) {
        return set_last_error_from_errno(errno);
      }
      if (::chmod(part.c_str(), static_cast<mode_t>(access.mode)) != 0) return set_last_error_from_errno(errno);
    } else if (errno != EEXIST) {
      return set_last_error_from_errno(errno);
    }
    if (pos == std::string::npos) break;
    ++pos;
  }
  set_last_error(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

bool create_directory(const PathArg& path) {
  std::string native = to_native_path(path);
  if (::mkdir(native.c_str(), 0777) != 0) {
    if (errno == EEXIST) {
      set_last_error(ERROR_ALREADY_EXISTS);
    } else {
      set_error_for_path(errno, native);
      // For mkdir, ENOENT concerns the path leading to the new folder, so it is reported as a
      // missing path.
      if (errno == ENOENT) set_last_error(ERROR_PATH_NOT_FOUND);
    }
    return false;
  }
  return true;
}

bool remove_directory(const PathArg& path) {
  std::string native = to_native_path(path);
  if (::rmdir(native.c_str()) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) {
      set_last_error(ERROR_DIR_NOT_EMPTY);
    } else if (errno == ENOTDIR) {
      set_last_error(ERROR_DIRECTORY);
    } else {
      set_error_for_path(errno, native);
    }
    return false;
  }
  return true;
}

bool delete_file(const PathArg& path) {
  std::string native = to_native_path(path);
  struct stat st {};
  // lstat lets a symbolic link to a folder be deleted as a link, while a real folder is refused.
  if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    set_last_error(ERROR_ACCESS_DENIED);
    return false;
  }
  if (::unlink(native.c_str()) != 0) {
    set_error_for_path(errno, native);
    return false;
  }
  return true;
}

bool move_file(const PathArg& from, const PathArg& to, DWORD flags) {
  std::string src = to_native_path(from);
  std::string dst = to_native_path(to);
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  if (rename_native(src, dst, replace)) return true;
  // EXDEV means that source and target lie on different file systems, where rename cannot work.
  // Without MOVEFILE_COPY_ALLOWED the move fails.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) {
    // The source is removed only after the full copy stands under its new name, so a failed copy
    // leaves it where it was.
    if (copy_native(src, dst, replace, flags & MOVEFILE_WRITE_THROUGH)) {
      ::unlink(src.c_str());
      return true;
    }
  }
  if (errno == EEXIST || errno == ENOTEMPTY) {
    set_last_error(ERROR_ALREADY_EXISTS);
  } else {
    struct stat st {};
    // Blames the source if it is gone, else the target, so that the file-or-path distinction is
    // made for the right name. lstat fits because a rename moves a link itself.
    set_error_for_path(errno, ::lstat(src.c_str(), &st) != 0 ? src : dst);
  }
  return false;
}

bool copy_file(const PathArg& from, const PathArg& to, bool fail_if_exists) {
  std::string src = to_native_path(from);
  std::string dst = to_native_path(to);
  if (copy_native(src, dst, !fail_if_exists, false)) return true;
  if (errno == EEXIST) {
    set_last_error(ERROR_FILE_EXISTS);
  } else {
    struct stat st {};
    // Uses stat, unlike move_file, because copying reads through a link: one that leads nowhere is
    // a missing source.
    set_error_for_path(errno, ::stat(src.c_str(), &st) != 0 ? src : dst);
  }
  return false;
}

// Gathers everything in a local string first, so *out keeps its old content when opening or
// reading fails.
bool read_whole_file(const PathArg& path, std::string* out) {
  std::string native = to_native_path(path);
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_error_for_path(errno, native);
    return false;
  }
  std::string data;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      set_last_error_from_errno(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (out) *out = std::move(data);
  return true;
}

namespace {

bool write_atomic(const PathArg& path, std::string_view data, const FileAccess* access) {
  std::string native = to_native_path(path);
  // Only a regular file is replaced: a rename would put the new file in place of a
  // device node, a link (not where it leads) or a pipe, which a caller asking to
  // write a file never means.
  struct stat st {};
  // Besides guarding the type, this supplies the mode that the new file inherits when no access
  // was given.
  const bool exists = ::lstat(native.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    set_last_error(ERROR_ACCESS_DENIED);
    return false;
  }
  // A named temporary file (only where the file system has no nameless ones) can be
  // taken for a stale one by another writer in the moment before it is locked; its
  // rename then finds it gone (ENOENT), and the write is simply made again.
  for (int attempt = 0;; ++attempt) {
    // Made afresh on each attempt, since the previous temporary file may have been removed by
    // another writer.
    TempBeside temp(native);
    if (!temp.ok()) {
      set_error_for_path(errno, native);
      return false;
    }
    if (access) {
      // A group that cannot be set is tolerated, whereas a mode that cannot be set ends the write.
      // Both are handled before any data goes in.
      if (access->group) (void)!::fchown(temp.fd(), static_cast<uid_t>(-1), static_cast<gid_t>(*access->group));
      if (::fchmod(temp.fd(), static_cast<mode_t>(access->mode)) != 0) {
        set_error_for_path(errno, native);
        return false;
      }
    } else if (exists) {
      ::fchmod(temp.fd(), st.st_mode & 07777);
    }
    // The order matters: with the bytes on disk before the commit, a crash does not leave the
    // final name on a half-written file.
    if (write_all(temp.fd(), data.data(), data.size()) && ::fsync(temp.fd()) == 0 && temp.commit(true)) return true;
    // Attempts 0 to 2 may be repeated, which makes four tries at most; other errors are reported
    // at once.
    if (errno == ENOENT && attempt < 3) continue;
    set_error_for_path(errno, native);
    return false;
  }
}

}  // namespace

// Without an access argument, a replaced file passes its permission bits on to the new one.
bool write_file_atomic(const PathArg& path, std::string_view data) { return write_atomic(path, data, nullptr); }

bool write_file_atomic(const PathArg& path, std::string_view data, const FileAccess& access) {
  return write_atomic(path, data, &access);
}

}  // namespace platform

// Product folders, folder creation, access and shortcuts (see log_folders.h).
#include "log_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/peer_check.h"
#include "platform/text.h"

namespace tracedir {

namespace {

// Builds product paths below the common application-data folder, brings custom folders into
// drive-letter form, creates folders, opens them to the access group and links to them. A product
// name passes IsValidProductName before it becomes a path component. A refused name or path comes
// out as an empty string, and IsFolder and CreateFolder answer false for that, so a refusal turns
// into an ordinary failure further on. EnsureFolderWithAccess creates first and grants second,
// because the grant opens an existing folder.
std::u16string folderBelowAppData(std::u16string_view first, std::u16string_view product, bool withLog) {
  if (!IsValidProductName(product)) return {};
  std::u16string path = platform::known_folder_w(platform::KnownFolder::CommonAppData);
  if (path.empty()) return {};
  if (!platform::append_component(path, first) || !platform::append_component(path, product)) return {};
  if (withLog && !platform::append_component(path, u"Log")) return {};
  return path;
}

}  // namespace

// The colon has its own test: "C:x" holds no separator, yet it reads as a path on a drive.
bool IsValidProductName(std::u16string_view product) {
  return platform::is_single_component(product) && product.find(u':') == std::u16string_view::npos;
}

std::u16string MachineFolderPath(std::u16string_view path) {
  std::u16string windows(path);
  if (!windows.empty() && windows[0] == u'/') {
    windows = platform::cp1252_to_utf16(platform::to_windows_path(platform::utf16_to_utf8(path)));
    // A path that still starts with a slash was not mapped to a drive, so it is refused.
    if (windows.empty() || windows[0] == u'/') return {};
  }
  auto isLetter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  // The length is tested first, so the three indexes stay in range. "D:\" passes; "D:", "D:Logs"
  // and "\\server\share" do not.
  if (windows.size() < 3 || !isLetter(windows[0]) || windows[1] != u':' || (windows[2] != u'\\' && windows[2] != u'/'))
    return {};
  return windows;
}

std::u16string DefaultLogFolder(std::u16string_view product) { return folderBelowAppData(u"Orvanta", product, true); }

std::u16string ProductFolder(std::u16string_view product) { return folderBelowAppData(u"ORVANTA", product, false); }

bool IsFolder(std::u16string_view path) { return !path.empty() && platform::directory_exists(path); }

bool CreateFolder(std::u16string_view path) {
  if (path.empty()) return false;
  DWORD result = platform::create_directories(path);
  return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS;
}

bool EnsureFolder(std::u16string_view path) { return IsFolder(path) || CreateFolder(path); }

bool GrantEveryoneFullAccess(std::u16string_view path) {
  std::string native = platform::to_native_path(path);
  // The folder is opened without following a link and changed through that
  // descriptor: a link would hand the rights to whatever it points at, also one
  // put in the folder's place after it was opened.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A link or a plain file in the folder's place ends here and is reported as access denied.
    if (errno == ELOOP || errno == ENOTDIR) {
      platform::set_last_error(ERROR_ACCESS_DENIED);
    } else {
      platform::set_last_error_from_errno(errno);
    }
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    platform::set_last_error_from_errno(errno);
    return false;
  }
  auto group = platform::access_group();
  if (!group) return true;
  // The uid -1 leaves the owner as it is. The group changes before the mode, so the former group
  // never gets the new rights.
  if (st.st_gid != *group && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) {
    platform::set_last_error_from_errno(errno);
    return false;
  }
  // Mode 0755 becomes 02775.
  mode_t mode = (st.st_mode & 07777) | S_IRWXG | S_ISGID;
  mode &= ~static_cast<mode_t>(S_IWOTH);
  if (::fchmod(fd, mode) != 0) {
    platform::set_last_error_from_errno(errno);
    return false;
  }
  return true;
}

bool EnsureFolderWithAccess(std::u16string_view path) { return EnsureFolder(path) && GrantEveryoneFullAccess(path); }

bool CreateFolderShortcut(std::u16string_view shortcut_path, std::u16string_view target) {
  if (shortcut_path.empty() || target.empty()) return false;
  std::string link = platform::to_native_path(shortcut_path);
  std::string to = platform::to_native_path(target);
  // Made under a temporary name and renamed over an existing shortcut, so a
  // shortcut is either the old or the new one.
  std::string temporary = link + ".new";
  ::unlink(temporary.c_str());
  // symlink does not replace an existing name, hence the unlink of a leftover before it.
  if (::symlink(to.c_str(), temporary.c_str()) != 0) {
    platform::set_last_error_from_errno(errno);
    return false;
  }
  if (std::rename(temporary.c_str(), link.c_str()) != 0) {
    // errno is read before the unlink below can change it.
    platform::set_last_error_from_errno(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace tracedir

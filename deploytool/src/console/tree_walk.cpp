// The file-tree tools' shared run and walk.
#include "console/tree_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "console/debug_trace.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace installtools {

namespace {

// Drive-relative paths such as "C:x" and paths with a single leading slash count as absolute too,
// so FullPath hands them back unchanged.
bool IsWindowsAbsolute(const std::u16string& path) {
  if (path.size() >= 2 && path[1] == u':') return true;
  return !path.empty() && (path[0] == u'\\' || path[0] == u'/');
}

// The working directory belongs to the whole process and is not put back afterwards. On failure
// errno becomes the platform's last error.
bool MakeCurrent(const std::u16string& folder) {
  std::string native = platform::to_native_path(folder);
  if (::chdir(native.c_str()) != 0) {
    platform::set_last_error_from_errno(errno);
    return false;
  }
  return true;
}

// Gives the owner write permission on the file itself, never on what a link
// leads to: a link in the tree may point at a file outside it. The file is opened
// without following a link and changed through that descriptor, so a link put in
// its place meanwhile changes nothing either.
void ClearReadOnly(const std::u16string& path) {
  const std::string native = platform::to_native_path(path);
  // O_NONBLOCK keeps the open from waiting for a writer when the name turns out to be a FIFO.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // The type is checked on the open descriptor, so the file tested is the file changed. The other
  // mode bits stay: 0444 becomes 0644. A failed change is ignored, and Walk calls Handle on the
  // file all the same.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) (void)!::fchmod(fd, (st.st_mode & 07777) | S_IWUSR);
  ::close(fd);
}

}  // namespace

// A relative path is resolved against the current directory, so this must run before MakeCurrent
// changes it. If that fails, the path comes back as given.
std::u16string FullPath(const std::u16string& path) {
  if (IsWindowsAbsolute(path)) return path;
  std::error_code ec;
  std::filesystem::path native = std::filesystem::absolute(platform::to_native_path(path), ec);
  if (ec) return path;
  return platform::cp1252_to_utf16(platform::to_windows_path(native.lexically_normal().string()));
}

char16_t PathSeparator(const std::u16string& folder) {
  return !folder.empty() && folder[0] == u'/' ? u'/' : u'\\';
}

// The answer is the number of files handled; 0 also stands for a file argument without a usable
// name or a folder that cannot be entered. name_ has to be set before Walk, which builds its
// target from it.
int TreeWalk::Run(const std::u16string& file, const std::u16string& folder) {
  file_ = file;
  count_ = 0;
  if (!TakeName(file, &name_)) return 0;
  std::u16string full = FullPath(folder);
  if (!MakeCurrent(full)) {
    DebugTrace(u"Cannot switch to the destination directory: " + folder);
    return 0;
  }
  DebugTrace(std::u16string(ToolName()) + u" start with: <" + file + u"> <" + folder + u">");
  count_ = Walk(full);
  DebugTrace(u"File " + name_ + u" " + DoneWord() + u" " + platform::cp1252_to_utf16(std::to_string(count_)) +
             u" times");
  return count_;
}

// Depth-first: each call adds the counts of its subfolders to its own matches. Target and path are
// built with the same separator, so comparing them compares the entry's name exactly, case
// included.
int TreeWalk::Walk(const std::u16string& folder) {
  const char16_t sep = PathSeparator(folder);
  const std::u16string target = folder + sep + name_;
  platform::FindFile find;
  if (!find.first(folder + sep + u"*.*")) return 0;
  int count = 0;
  do {
    const platform::FindData& entry = find.data();
    // In a do-while loop, continue goes on to find.next(), so skipping an entry still moves the
    // search forward.
    if (entry.wname == u"." || entry.wname == u"..") continue;
    const std::u16string path = folder + sep + entry.wname;
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Linked directories are not entered, which keeps the walk inside the tree and stops a link
      // to a parent folder from making it endless.
      if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) count += Walk(path);
      continue;
    }
    if (path != target || PassOver(path)) continue;
    if (entry.attributes & FILE_ATTRIBUTE_READONLY) ClearReadOnly(path);
    if (Handle(path)) {
      DebugTrace(u"File " + path + u" successfully " + DoneWord());
      ++count;
    } else {
      DebugTrace(u"Error " + platform::cp1252_to_utf16(std::to_string(platform::last_error())) + u" during " +
                 ErrorWords() + u" of file: " + path);
    }
  } while (find.next());
  return count;
}

}  // namespace installtools

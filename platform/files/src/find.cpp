// Finding files: DOS wildcard matching and the FindFirst/FindNext enumeration.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/text.h"
#include "root_internal.h"

namespace platform {
namespace {

// Matches names against DOS wildcards and lists the entries of one folder that fit.
// FindFile::first() splits the pattern into folder and name, reads the whole folder into entries_
// and sorts it, so no directory handle stays open between calls and later changes on disk go
// unseen. next() only moves index_ through that snapshot, so first() has to succeed before it.
// find_files() runs the two as one call.
template <typename Char>
bool is_star_dot_star(std::basic_string_view<Char> p) {
  return p.size() == 3 && p[0] == Char('*') && p[1] == Char('.') && p[2] == Char('*');
}

template <typename Char>
bool match(std::basic_string_view<Char> p, std::basic_string_view<Char> n) {
  while (!p.empty()) {
    Char c = p[0];
    if (c == Char('*')) {
      // A final "*" or "*.*" takes whatever is left, with or without a dot, so "*.*" also matches
      // "README".
      if (p.size() == 1 || is_star_dot_star(p)) return true;
      // k == n.size() lets the star swallow the whole rest: "a*." matches "a" because the dot then
      // meets an empty name.
      for (std::size_t k = 0; k <= n.size(); ++k)
        if (match(p.substr(1), n.substr(k))) return true;
      return false;
    }
    if (c == Char('?')) {
      // One character, or none where the name has a dot or has ended.
      if (!n.empty() && match(p.substr(1), n.substr(1))) return true;
      if (n.empty() || n[0] == Char('.')) {
        p.remove_prefix(1);
        continue;
      }
      return false;
    }
    if (c == Char('.') && n.empty()) {  // "name." matches a name without extension
      p.remove_prefix(1);
      continue;
    }
    if (n.empty() || ascii_lower(c) != ascii_lower(n[0])) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  return match<char>(pattern, name);
}

bool FindFile::first(const PathArg& pattern) {
  entries_ = {};
  index_ = 0;
  const std::string& text = pattern.utf8();
  std::size_t cut = text.find_last_of("\\/");
  // The separator stays on the folder: for "\*.txt" it is "\", which would otherwise be empty and
  // taken for the current folder.
  std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
  std::u16string name_pattern = utf8_to_utf16(cut == std::string::npos ? text : text.substr(cut + 1));
  std::string native = folder.empty() ? std::string(".") : native_from_utf8(folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  DIR* dir = ::opendir(native.c_str());
  if (!dir) {
    set_last_error(errno == ENOTDIR || errno == ENOENT ? ERROR_PATH_NOT_FOUND : set_last_error_from_errno(errno));
    return false;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    std::u16string wname = utf8_to_utf16(name);
    if (!match<char16_t>(name_pattern, wname)) continue;
    std::string full = native + "/" + std::string(name);
    struct stat st {};
    struct stat lst {};
    if (::lstat(full.c_str(), &lst) != 0) continue;
    bool link = S_ISLNK(lst.st_mode);
    // A link reports its target's type, size and times; one whose target cannot be reached keeps
    // its own lstat data and ends up as a device below.
    if (!link || ::stat(full.c_str(), &st) != 0) st = lst;
    FindData d;
    d.name = utf16_to_cp1252(wname);
    d.wname = std::move(wname);
    if (S_ISDIR(st.st_mode)) {
      d.attributes = FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
      d.attributes = FILE_ATTRIBUTE_NORMAL;
    } else {
      d.attributes = FILE_ATTRIBUTE_DEVICE;
    }
    if (!(st.st_mode & S_IWUSR)) d.attributes = (d.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
    if (link) d.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    d.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    d.last_write_filetime = filetime_from_timespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // 5 s and 250000000 ns give 5250 ms.
    d.last_write_unix_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    entries_.push_back(std::move(d));
  }
  ::closedir(dir);
  if (entries_.empty()) {
    set_last_error(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::sort(entries_.begin(), entries_.end(), [](const FindData& a, const FindData& b) { return a.wname < b.wname; });
  return true;
}

bool FindFile::next() {
  // Adding to index_ rather than subtracting from size() keeps an empty list from wrapping around.
  // With three entries, two calls succeed and the third fails with index_ still on the last.
  if (index_ + 1 >= entries_.size()) {
    if (!entries_.empty()) index_ = entries_.size() - 1;
    set_last_error(ERROR_NO_MORE_FILES);
    return false;
  }
  ++index_;
  return true;
}

std::vector<FindData> find_files(const PathArg& pattern) {
  FindFile f;
  std::vector<FindData> out;
  if (!f.first(pattern)) return out;
  do {
    out.push_back(f.data());
  } while (f.next());
  return out;
}

}  // namespace platform

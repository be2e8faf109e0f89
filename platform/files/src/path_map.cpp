// Windows paths onto the machine root: drive letters, backslashes, "." and "..",
// device names, and the case-insensitive lookup of components that exist.
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "root_internal.h"

namespace platform {
namespace {

// Translates Windows paths to native paths below machine_root() and back. native_from_utf8() picks
// a base folder from the prefix (device, UNC, drive, rooted or relative), split() then cleans up
// the components as text, and resolve() walks the disk to find the real spelling of those that
// exist. No lookup is cached, so a result reflects the folders at the time of the call.
// to_windows_path() goes the other way by text alone, and the component helpers check single names
// before they are joined to a path.
bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// "COM3", "com3:", "LPT1" as a whole path: a device of the device map.
bool is_device_name(std::string_view s) {
  if (!s.empty() && s.back() == ':') s.remove_suffix(1);
  // Requires at least one digit after the prefix: "COM" and "COM:" are ordinary names, "COM10" is
  // a device, and "COM1.txt" fails the digit test below.
  if (s.size() < 4) return false;
  std::string_view prefix = s.substr(0, 3);
  if (!equals_ascii_nocase(prefix, "COM") && !equals_ascii_nocase(prefix, "LPT")) return false;
  for (char c : s.substr(3))
    if (c < '0' || c > '9') return false;
  return true;
}

// The existing entry of `dir` whose name equals `name` without regard to ASCII case
// (the exact name first); "" when there is none.
std::string find_nocase(const std::string& dir, const std::string& name) {
  struct stat st {};
  std::string exact = (dir.empty() ? std::string(".") : dir) + "/" + name;
  // An exact hit saves the folder scan. lstat makes a link count as existing even when its target
  // is gone.
  if (::lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // readdir gives no fixed order, so the smallest name in byte order wins: with "Readme" and
    // "README" present, "readme" finds "README" each time.
    if (equals_ascii_nocase(n, name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

// Joins `components` below `base`, looking each existing one up without regard to case.
std::string resolve(std::string base, const std::vector<std::string>& components) {
  // Turns off at the first missing component, since nothing can exist below it; the rest is
  // appended as written. If only "Windows" exists, "windows\New\x" becomes "Windows/New/x".
  bool lookup = true;
  for (const std::string& c : components) {
    if (lookup && c != "..") {
      std::string found = find_nocase(base, c);
      if (found.empty()) {
        lookup = false;
        found = c;
      }
      // An empty base means a relative path; a "/" put in front would make it absolute.
      base = base.empty() ? found : base + "/" + found;
    } else {
      base = base.empty() ? c : base + "/" + c;
    }
  }
  return base;
}

// Splits at "\" and "/", dropping empty parts and "."; ".." removes the previous part,
// or stays when `clamp` is false and there is nothing to remove (relative paths).
std::vector<std::string> split(std::string_view rest, bool clamp) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    std::string part(rest.substr(i, j - i));
    if (part == "..") {
      // A kept ".." must not be cancelled by the next one, or "..\.." would shrink to nothing. For
      // "a\..\..\b" the result is "b" with clamp and "..", "b" without. The folders are not
      // consulted, so ".." after a link removes the link's name and does not go to its target's
      // parent.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!clamp) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = j + 1;
  }
  return parts;
}

}  // namespace

PathArg::PathArg(const char* cp1252) : PathArg(std::string_view(cp1252 ? cp1252 : "")) {}
PathArg::PathArg(const std::string& cp1252) : PathArg(std::string_view(cp1252)) {}
// A leading "/" marks a native path, whose bytes are kept as they are; other text is converted
// from cp1252.
PathArg::PathArg(std::string_view cp1252)
    : utf8_(!cp1252.empty() && cp1252[0] == '/' ? std::string(cp1252) : cp1252_to_utf8(cp1252)) {}
PathArg::PathArg(const char16_t* utf16) : PathArg(std::u16string_view(utf16 ? utf16 : u"")) {}
PathArg::PathArg(const std::u16string& utf16) : PathArg(std::u16string_view(utf16)) {}
PathArg::PathArg(std::u16string_view utf16) : utf8_(utf16_to_utf8(utf16)) {}
PathArg PathArg::from_utf8(std::string utf8) { return PathArg(Utf8Tag{}, std::move(utf8)); }

std::string device_path(std::string_view name) {
  if (name.size() >= 4 && is_sep(name[0]) && is_sep(name[1]) && (name[2] == '.' || name[2] == '?') && is_sep(name[3]))
    name.remove_prefix(4);
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::string upper = ascii_upper(name);
  // A name with separators, or "..", would lead out of the dev folder, so such names all share the
  // entry "_". "\\.\com3:" becomes "COM3" and passes.
  if (!is_single_component(upper)) upper = "_";
  return machine_root() + "/dev/" + upper;
}

std::string to_native_path(const PathArg& path) { return native_from_utf8(path.utf8()); }

std::string native_from_utf8(const std::string& s) {
  // Returned untouched: ".." parts stay and no case lookup takes place.
  if (!s.empty() && s[0] == '/') return s;  // native already
  // Only a whole path counts as a device here; "C:\COM3" goes on as an ordinary file path.
  if (is_device_name(s)) return device_path(s);
  std::string base;
  std::string_view rest = s;
  bool clamp = true;
  // Has to come before the UNC test, which would also accept these two leading separators and take
  // "." or "?" for a server name.
  if (rest.size() >= 4 && is_sep(rest[0]) && is_sep(rest[1]) && (rest[2] == '.' || rest[2] == '?') && is_sep(rest[3])) {
    std::string_view inner = rest.substr(4);
    if (inner.size() >= 2 && inner[1] == ':' && is_drive_letter(inner[0])) {
      rest = inner;  // "\\?\C:\..." is an ordinary drive path
    } else {
      return device_path(inner);
    }
  }
  if (rest.size() >= 2 && is_sep(rest[0]) && is_sep(rest[1])) {
    base = machine_root() + "/UNC";
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest[1] == ':' && is_drive_letter(rest[0])) {
    base = machine_root() + "/" + std::string(1, ascii_upper(rest[0]));
    // What follows the colon is placed below the drive folder whether or not a separator comes
    // first, so "c:temp" and "c:\temp" give the same path.
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_sep(rest[0])) {
    base = machine_root() + "/C";
  } else {
    // Leading ".." parts survive here. With the bases above they are dropped, so "C:\..\..\x"
    // still ends up as "x" in the C folder.
    clamp = false;  // relative to the current folder
  }
  std::vector<std::string> parts = split(rest, clamp);
  std::string out = resolve(base, parts);
  // "a\.." and an empty path leave no components, which means the current folder.
  return out.empty() ? std::string(".") : out;
}

std::string to_windows_path(std::string_view native_path) {
  std::string root = machine_root();
  // The "/" after the root is checked too, so a sibling folder whose name merely begins with the
  // root's name is not taken for part of it. The root itself also comes back unchanged.
  if (native_path.size() <= root.size() || native_path.substr(0, root.size()) != root ||
      native_path[root.size()] != '/')
    return std::string(native_path);
  std::string_view rel = native_path.substr(root.size() + 1);
  std::size_t slash = rel.find('/');
  std::string_view first = rel.substr(0, slash);
  std::string_view tail = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
  std::string out;
  if (first.size() == 1 && is_drive_letter(first[0])) {
    out = std::string(1, ascii_upper(first[0])) + ":\\";
  } else if (first == "dev") {
    out = "\\\\.\\";
  } else if (first == "UNC") {
    out = "\\\\";
  } else {
    return std::string(native_path);
  }
  for (char c : tail) out += c == '/' ? '\\' : c;
  // The length test keeps the backslash of "C:\", while "C:\Temp\" loses its last one.
  if (out.size() > 3 && out.back() == '\\') out.pop_back();
  return utf8_to_cp1252(out);
}

bool is_single_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL would end the name early once it is passed on as a C string.
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool is_single_component(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u'\0') return false;
  return true;
}

bool append_component(std::string& path, std::string_view name) {
  // Checked before path is touched, so a refused name leaves it unchanged.
  if (!is_single_component(name)) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return true;
}

bool append_component(std::u16string& path, std::u16string_view name) {
  if (!is_single_component(name)) {
    set_last_error(ERROR_INVALID_NAME);
    return false;
  }
  // An empty path gets no separator, so the result stays relative instead of becoming rooted.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += name;
  return true;
}

}  // namespace platform

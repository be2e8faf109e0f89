// The private-profile functions: Windows forms (8-bit and wide) and the convenient
// forms, on IniDocument. Reads take the file as it is; writes run read-change-write
// under the root-wide lock of the file and replace it atomically.
#include "platform/profile.h"

#include <cstring>

#include "ini_document.h"
#include "platform/file_lock.h"
#include "platform/text.h"

namespace platform {
namespace {

// The native path of a profile file; a bare file name lives in the Windows folder.
std::string profile_path(const PathArg& file) {
  const std::string& p = file.utf8();
  if (p.find_first_of("\\/") == std::string::npos)
    return to_native_path(PathArg::from_utf8(cp1252_to_utf8(known_folder(KnownFolder::Windows)) + "\\" + p));
  return to_native_path(file);
}

// The file's document; a missing (or unreadable) file is an empty one, and
// `*found` (when given) tells which.
IniDocument load(const std::string& native, bool* found = nullptr) {
  std::string bytes;
  bool read = read_whole_file(native, &bytes);
  if (found) *found = read;
  return IniDocument(read ? std::string_view(bytes) : std::string_view());
}

// The document of a file given to the Windows read calls: a null file name reads as
// a missing file. A missing file sets the last error ERROR_FILE_NOT_FOUND.
IniDocument load_for_read(const PathArg* file) {
  bool found = false;
  IniDocument doc = file ? load(profile_path(*file), &found) : IniDocument("");
  if (!found) set_last_error(ERROR_FILE_NOT_FOUND);
  return doc;
}

bool has_line_break(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

bool valid_section(std::string_view s) { return !has_line_break(s) && s.find(']') == std::string_view::npos; }

bool valid_key(std::string_view k) {
  if (has_line_break(k) || k.find('=') != std::string_view::npos) return false;
  std::size_t first = k.find_first_not_of(" \t");
  return first != std::string_view::npos && k[first] != '[' && k[first] != ';';
}

enum class Op { Set, EraseKey, EraseSection };

bool write_profile(const PathArg& file, std::string_view section, std::string_view key, std::string_view value,
                   Op op) {
  if (!valid_section(section) || (op != Op::EraseSection && !valid_key(key)) ||
      (op == Op::Set && has_line_break(value))) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The lock is named by the path without regard to case, and the path is looked up
  // again under it, so two writers spelling the name differently meet at one file.
  InterProcessLock lock(ascii_lower(profile_path(file)));
  if (!lock.held()) return false;
  std::string native = profile_path(file);
  // A file that is there but cannot be read is not written: its other lines would be lost.
  std::string bytes;
  if (!read_whole_file(native, &bytes)) {
    if (last_error() != ERROR_FILE_NOT_FOUND && last_error() != ERROR_PATH_NOT_FOUND) return false;
    bytes.clear();
  }
  IniDocument doc(bytes);
  bool changed = false;
  switch (op) {
    case Op::Set: changed = doc.set(section, key, value); break;
    case Op::EraseKey: changed = doc.erase_key(section, key); break;
    case Op::EraseSection: changed = doc.erase_section(section); break;
  }
  if (!changed) return true;
  return write_file_atomic(PathArg::from_utf8(native), doc.bytes());
}

// Writes `items` as a NUL-separated list ended by a second NUL. When it does not
// fit: what fits, two NULs, and `size` - 2.
template <typename Char>
DWORD copy_list(const std::vector<std::basic_string<Char>>& items, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::basic_string<Char> all;
  for (const auto& item : items) {
    all += item;
    all += Char(0);
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size() * sizeof(Char));
    buffer[all.size()] = Char(0);
    return static_cast<DWORD>(items.empty() ? 0 : all.size());
  }
  if (size < 2) {
    buffer[0] = Char(0);
    return 0;
  }
  std::memcpy(buffer, all.data(), (size - 2) * sizeof(Char));
  buffer[size - 2] = Char(0);
  buffer[size - 1] = Char(0);
  return size - 2;
}

// The default as Windows hands it back: without its trailing blanks.
template <typename Char>
std::basic_string<Char> default_text(const Char* default_value) {
  std::basic_string<Char> text = default_value ? default_value : std::basic_string<Char>();
  while (!text.empty() && text.back() == Char(' ')) text.pop_back();
  return text;
}

template <typename Char>
DWORD copy_text(const std::basic_string<Char>& text, Char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
  std::memcpy(buffer, text.data(), n * sizeof(Char));
  buffer[n] = Char(0);
  return n;
}

// The integer rule: optional sign, then decimal digits up to the first other byte.
UINT parse_int(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  UINT value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10u + UINT(text[i++] - '0');
  return negative ? 0u - value : value;
}

UINT get_int(const PathArg& file, std::string_view section, std::string_view key, INT default_value) {
  std::optional<std::string> v = load(profile_path(file)).value(section, key);
  if (!v || v->empty()) return static_cast<UINT>(default_value);
  return parse_int(*v);
}

std::u16string wide(const std::string& s) { return cp1252_to_utf16(s); }
std::string narrow(const char16_t* s) { return s ? utf16_to_cp1252(s) : std::string(); }

std::vector<std::u16string> wide(const std::vector<std::string>& v) {
  std::vector<std::u16string> out;
  for (const auto& s : v) out.push_back(wide(s));
  return out;
}

}  // namespace

UINT GetPrivateProfileIntA(const char* section, const char* key, INT default_value, const char* file) {
  if (!section || !key || !file) return static_cast<UINT>(default_value);
  return get_int(file, section, key, default_value);
}

UINT GetPrivateProfileIntW(const char16_t* section, const char16_t* key, INT default_value,
                           const char16_t* file) {
  if (!section || !key || !file) return static_cast<UINT>(default_value);
  return get_int(file, narrow(section), narrow(key), default_value);
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* default_value, char* buffer,
                               DWORD size, const char* file) {
  if (!buffer || size == 0) return 0;
  std::optional<PathArg> path;
  if (file) path.emplace(file);
  IniDocument doc = load_for_read(path ? &*path : nullptr);
  if (!section) return copy_list(doc.section_names(), buffer, size);
  if (!key) return copy_list(doc.key_names(section).value_or(std::vector<std::string>{}), buffer, size);
  std::optional<std::string> v = doc.value(section, key);
  if (!v) set_last_error(ERROR_FILE_NOT_FOUND);
  return copy_text(v ? *v : default_text(default_value), buffer, size);
}

DWORD GetPrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* default_value,
                               char16_t* buffer, DWORD size, const char16_t* file) {
  if (!buffer || size == 0) return 0;
  std::optional<PathArg> path;
  if (file) path.emplace(file);
  IniDocument doc = load_for_read(path ? &*path : nullptr);
  if (!section) return copy_list(wide(doc.section_names()), buffer, size);
  if (!key) return copy_list(wide(doc.key_names(narrow(section)).value_or(std::vector<std::string>{})), buffer, size);
  std::optional<std::string> v = doc.value(narrow(section), narrow(key));
  if (!v) set_last_error(ERROR_FILE_NOT_FOUND);
  return copy_text(v ? wide(*v) : default_text(default_value), buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, file);
}

DWORD GetPrivateProfileSectionNamesW(char16_t* buffer, DWORD size, const char16_t* file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, file);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  if (!file || !section) {
    if (file && !key && !value) {
      // The "flush" call: nothing is cached, but Windows answers it with zero.
      set_last_error(ERROR_SUCCESS);
      return FALSE;
    }
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!key) return write_profile(file, section, {}, {}, Op::EraseSection);
  if (!value) return write_profile(file, section, key, {}, Op::EraseKey);
  return write_profile(file, section, key, value, Op::Set);
}

BOOL WritePrivateProfileStringW(const char16_t* section, const char16_t* key, const char16_t* value,
                                const char16_t* file) {
  if (!file || !section) {
    if (file && !key && !value) {
      set_last_error(ERROR_SUCCESS);
      return FALSE;
    }
    set_last_error(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!key) return write_profile(file, narrow(section), {}, {}, Op::EraseSection);
  if (!value) return write_profile(file, narrow(section), narrow(key), {}, Op::EraseKey);
  return write_profile(file, narrow(section), narrow(key), narrow(value), Op::Set);
}

INT profile_get_int(const PathArg& file, std::string_view section, std::string_view key, INT default_value) {
  return static_cast<INT>(get_int(file, section, key, default_value));
}

std::string profile_get_string(const PathArg& file, std::string_view section, std::string_view key,
                               std::string_view default_value) {
  return profile_find_string(file, section, key).value_or(std::string(default_value));
}

std::optional<std::string> profile_find_string(const PathArg& file, std::string_view section,
                                               std::string_view key) {
  return load(profile_path(file)).value(section, key);
}

std::vector<std::string> profile_section_names(const PathArg& file) {
  return load(profile_path(file)).section_names();
}

std::vector<std::string> profile_key_names(const PathArg& file, std::string_view section) {
  return load(profile_path(file)).key_names(section).value_or(std::vector<std::string>{});
}

bool profile_write_string(const PathArg& file, std::string_view section, std::string_view key,
                          std::string_view value) {
  return write_profile(file, section, key, value, Op::Set);
}

bool profile_write_int(const PathArg& file, std::string_view section, std::string_view key, INT value) {
  return write_profile(file, section, key, std::to_string(value), Op::Set);
}

bool profile_delete_key(const PathArg& file, std::string_view section, std::string_view key) {
  return write_profile(file, section, key, {}, Op::EraseKey);
}

bool profile_delete_section(const PathArg& file, std::string_view section) {
  return write_profile(file, section, {}, {}, Op::EraseSection);
}

}  // namespace platform

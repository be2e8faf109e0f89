// Known folders and Windows environment expansion (%NAME%).
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/text.h"

namespace platform {
namespace {

// The machine's own variables, names compared without regard to case.
std::optional<std::string> machine_variable(std::string_view name) {
  if (equals_nocase(name, "ALLUSERSPROFILE") || equals_nocase(name, "ProgramData"))
    return known_folder(KnownFolder::CommonAppData);
  if (equals_nocase(name, "ProgramFiles")) return known_folder(KnownFolder::ProgramFiles);
  if (equals_nocase(name, "WINDIR") || equals_nocase(name, "SystemRoot")) return known_folder(KnownFolder::Windows);
  if (equals_nocase(name, "SystemDrive")) return std::string("C:");
  return std::nullopt;
}

// Expands UTF-8 text; `lookup` answers a variable's value in the same encoding.
template <typename Lookup>
std::string expand(std::string_view text, Lookup lookup) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = text.find('%', i);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find('%', start + 1);
    if (end == std::string_view::npos) break;
    out.append(text.substr(i, start - i));
    std::string_view name = text.substr(start + 1, end - start - 1);
    std::optional<std::string> value;
    if (!name.empty()) value = lookup(name);
    if (value) {
      out += *value;
      i = end + 1;
    } else {
      // Not set: the text stays; the closing "%" may open the next name.
      out.append(text.substr(start, end - start));
      i = end;
    }
  }
  out.append(text.substr(i));
  return out;
}

std::optional<std::string> utf8_variable(std::string_view name) {
  if (auto v = machine_variable(name)) return cp1252_to_utf8(*v);
  std::string key(name);
  if (const char* v = std::getenv(key.c_str())) return std::string(v);
  return std::nullopt;
}

}  // namespace

std::string known_folder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::CommonAppData: return "C:\\ProgramData";
    case KnownFolder::ProgramFiles: return "C:\\Program Files";
    case KnownFolder::Windows: return "C:\\Windows";
    case KnownFolder::System32: return "C:\\Windows\\System32";
  }
  return {};
}

std::u16string known_folder_w(KnownFolder folder) { return cp1252_to_utf16(known_folder(folder)); }

std::string expand_environment(std::string_view text) {
  return utf8_to_cp1252(expand(cp1252_to_utf8(text), utf8_variable));
}

std::u16string expand_environment(std::u16string_view text) {
  return utf8_to_utf16(expand(utf16_to_utf8(text), utf8_variable));
}

namespace {

// ExpandEnvironmentStrings in either width: the characters needed with the NUL;
// the text is written only when `size` holds them all.
template <typename Char>
DWORD expand_into(const Char* src, Char* dst, DWORD size) {
  if (!src) {
    set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::basic_string<Char> out = expand_environment(std::basic_string_view<Char>(src));
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  if (dst && size >= needed) std::memcpy(dst, out.c_str(), needed * sizeof(Char));
  return needed;
}

}  // namespace

DWORD expand_environment_strings(const char* src, char* dst, DWORD size) { return expand_into(src, dst, size); }

DWORD expand_environment_strings(const char16_t* src, char16_t* dst, DWORD size) {
  return expand_into(src, dst, size);
}

}  // namespace platform

// IniDocument: the line model of a profile file.
//
// Lines end in CR LF, LF or CR alone (as Windows reads them); each line keeps its
// own end, so lines that are not changed are written back byte for byte.
// A line whose first non-blank byte is "[" starts a section; its name runs to the
// "]" (or the line end) with blanks trimmed. In a section, a line holding "=" is a
// key: the name before the first "=", the value after it, both trimmed. A line
// starting with ";" is a comment; lines before the first section belong to none.
// The names callers ask for are trimmed the same way before they are compared or
// written, so " Section " finds and writes "[Section]".
#include "ini_document.h"

#include <tuple>

#include "platform/text.h"

namespace platform {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string unquote(std::string v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

}  // namespace

bool profile_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

IniDocument::Line IniDocument::parse_line(std::string text, std::string end) {
  Line line;
  std::string t = trim(text);
  if (!t.empty() && t[0] == '[') {
    line.kind = Line::Section;
    std::size_t close = t.find(']');
    line.name = trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
  } else if (!t.empty() && t[0] != ';') {
    std::size_t eq = t.find('=');
    if (eq != std::string::npos) {
      line.kind = Line::Key;
      line.name = trim(std::string_view(t).substr(0, eq));
      line.value = trim(std::string_view(t).substr(eq + 1));
    }
  }
  line.text = std::move(text);
  line.end = std::move(end);
  return line;
}

IniDocument::IniDocument(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t brk = bytes.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      lines_.push_back(parse_line(std::string(bytes.substr(pos)), ""));
      break;
    }
    std::size_t next = brk + 1;
    if (bytes[brk] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    lines_.push_back(parse_line(std::string(bytes.substr(pos, brk - pos)), std::string(bytes.substr(brk, next - brk))));
    pos = next;
  }
}

std::pair<std::size_t, std::size_t> IniDocument::find_section(std::string_view asked, std::size_t from) const {
  const std::string section = trim(asked);
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i].kind != Line::Section || !profile_names_equal(lines_[i].name, section)) continue;
    std::size_t j = i + 1;
    while (j < lines_.size() && lines_[j].kind != Line::Section) ++j;
    return {i, j};
  }
  return {std::string::npos, std::string::npos};
}

std::vector<std::string> IniDocument::section_names() const {
  std::vector<std::string> out;
  for (const Line& l : lines_)
    if (l.kind == Line::Section) out.push_back(l.name);
  return out;
}

std::optional<std::vector<std::string>> IniDocument::key_names(std::string_view section) const {
  auto [b, e] = find_section(section);
  if (b == std::string::npos) return std::nullopt;
  std::vector<std::string> out;
  for (std::size_t i = b + 1; i < e; ++i)
    if (lines_[i].kind == Line::Key) out.push_back(lines_[i].name);
  return out;
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view asked) const {
  const std::string key = trim(asked);
  auto [b, e] = find_section(section);
  if (b == std::string::npos) return std::nullopt;
  for (std::size_t i = b + 1; i < e; ++i)
    if (lines_[i].kind == Line::Key && profile_names_equal(lines_[i].name, key)) return unquote(lines_[i].value);
  return std::nullopt;
}

bool IniDocument::set(std::string_view section, std::string_view asked_key, std::string_view value) {
  const std::string key = trim(asked_key);
  std::string text = key + "=" + std::string(value);
  auto [b, e] = find_section(section);
  if (b == std::string::npos) {
    // A new section goes at the end of the file.
    if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = "\r\n";
    lines_.push_back(parse_line("[" + trim(section) + "]", "\r\n"));
    lines_.push_back(parse_line(std::move(text), "\r\n"));
    return true;
  }
  for (std::size_t i = b + 1; i < e; ++i) {
    Line& l = lines_[i];
    if (l.kind != Line::Key || !profile_names_equal(l.name, key)) continue;
    // Replaced where it stands, keeping the name as the file spells it.
    std::string replaced = l.name + "=" + std::string(value);
    if (replaced == l.text) return false;
    std::string end = l.end.empty() ? std::string("\r\n") : l.end;
    if (i + 1 == lines_.size()) end = l.end;  // the file's last line keeps its (missing) end
    l = parse_line(std::move(replaced), end);
    return true;
  }
  // A new key goes after the section's last non-blank line.
  std::size_t at = e;
  while (at > b + 1 && trim(lines_[at - 1].text).empty()) --at;
  if (lines_[at - 1].end.empty()) lines_[at - 1].end = "\r\n";
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), parse_line(std::move(text), "\r\n"));
  return true;
}

bool IniDocument::erase_key(std::string_view section, std::string_view asked_key) {
  const std::string key = trim(asked_key);
  auto [b, e] = find_section(section);
  if (b == std::string::npos) return false;
  bool changed = false;
  for (std::size_t i = e; i-- > b + 1;) {
    if (lines_[i].kind == Line::Key && profile_names_equal(lines_[i].name, key)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
    }
  }
  return changed;
}

bool IniDocument::erase_section(std::string_view section) {
  bool changed = false;
  for (auto [b, e] = find_section(section); b != std::string::npos; std::tie(b, e) = find_section(section, b)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(b), lines_.begin() + static_cast<std::ptrdiff_t>(e));
    changed = true;
  }
  return changed;
}

std::string IniDocument::bytes() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += l.end;
  }
  return out;
}

}  // namespace platform

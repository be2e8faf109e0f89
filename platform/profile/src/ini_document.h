// An ini file as lines: parsing into sections and keys with the Windows name rules,
// and the edits the write function makes, keeping every other line byte for byte.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Section and key names asked for are trimmed of blanks, as the names in the file
// are, before they are compared or written.
class IniDocument {
 public:
  explicit IniDocument(std::string_view bytes);

  // The section names in file order (each section as often as it appears).
  std::vector<std::string> section_names() const;
  // The key names of the first section named `section`; nullopt when there is none.
  std::optional<std::vector<std::string>> key_names(std::string_view section) const;
  // The value of `key` in the first section named `section` (blanks trimmed, one
  // pair of enclosing quotes removed); nullopt when the section or key is missing.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;

  // The edits; each answers whether the document changed.
  bool set(std::string_view section, std::string_view key, std::string_view value);
  bool erase_key(std::string_view section, std::string_view key);
  bool erase_section(std::string_view section);

  std::string bytes() const;

 private:
  struct Line {
    std::string text;  // without the line end
    std::string end;   // "\r\n", "\n", "\r" or "" (last line)
    enum Kind { Other, Section, Key } kind = Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
  };
  static Line parse_line(std::string text, std::string end);
  // [begin, end) of the lines of the first section named `section` (the header
  // included); begin == npos when there is none.
  std::pair<std::size_t, std::size_t> find_section(std::string_view section, std::size_t from = 0) const;

  std::vector<Line> lines_;
};

// Names compare ASCII letters without case and every other byte exactly.
bool profile_names_equal(std::string_view a, std::string_view b);

}  // namespace platform

/*
 * Turns the raw bytes of a definition file into UTF-16 lines and cuts a line into key and value.
 * The content is decoded as a whole before it is split, so line ends are found in characters, not
 * bytes. Callers pass each line on to splitDefinitionLine, whose results point into that line and
 * are valid only while it lives.
 */
#include "device/printer_definition_file.h"

#include "platform/text.h"

namespace {
constexpr std::size_t kPiece = 259;
}  // namespace

std::optional<std::vector<std::u16string>> definitionFileLines(std::string_view content) {
  std::u16string text;
  if (content.starts_with("\xFE\xFF")) return std::nullopt;
  if (content.starts_with("\xEF\xBB\xBF")) {
    text = platform::utf8_to_utf16(content.substr(3));
  } else if (content.starts_with("\xFF\xFE")) {
    // An odd last byte is ignored.
    for (std::size_t i = 2; i + 1 < content.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(content[i]) |
                                           static_cast<unsigned char>(content[i + 1]) << 8));
    }
  } else {
    for (char c : content) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    const bool lastLine = end == std::u16string::npos;
    std::u16string_view line(text.data() + start, (lastLine ? text.size() : end) - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    // Runs at least once, so an empty line still gives an entry; 600 characters give pieces of
    // 259, 259 and 82.
    do {
      lines.emplace_back(line.substr(0, kPiece));
      line.remove_prefix(std::min(kPiece, line.size()));
    } while (!line.empty());
    start = lastLine ? text.size() : end + 1;
  }
  return lines;
}

bool splitDefinitionLine(std::u16string_view line, std::u16string_view* key, std::u16string_view* value) {
  if (line.empty() || line[0] == u';' || line[0] == u'=') return false;
  // The first "=" divides, so "A=B=C" gives "A" and "B=C".
  const std::size_t eq = line.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  *key = line.substr(0, eq);
  *value = line.substr(eq + 1);
  return true;
}

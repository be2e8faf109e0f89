/*
 * Parses job markup back into a list of elements and a bitmap that tests can inspect.
 * decode_markup alternates between the text before a tag and the tag itself, which read_tag
 * parses. Elements set the scale, the page width and the current line, and later blocks are
 * checked against these. Block texts are kept with their lines and become dots after the loop,
 * once the page size is known.
 */
#include "markup_reader.h"

#include <cctype>

namespace dotforge::test {
namespace {

int number(const MarkupElement& e, const std::string& name) { return std::stoi(e.attributes.at(name)); }

bool lower_hex(const std::string& s) {
  if (s.size() % 2) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

// Reads one tag starting at the '<' at `pos`: its name ("/name" for an end tag), its
// attributes, and whether it closes itself. False when it is not a tag of the form
// <name a="v" ...>, </name> or <name .../>.
bool read_tag(const std::string& s, std::size_t* pos, MarkupElement* e, bool* empty_element) {
  std::size_t i = *pos + 1;
  auto space = [&] {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  };
  auto word = [&] {
    std::size_t b = i;
    while (i < s.size() && std::islower(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(b, i - b);
  };
  if (i < s.size() && s[i] == '/') {
    e->name = "/";
    ++i;
  }
  std::string name = word();
  if (name.empty()) return false;
  e->name += name;
  for (;;) {
    space();
    if (i >= s.size()) return false;
    // A '/' without a '>' after it does not end the tag; it falls through to word(), which returns
    // an empty key, and the tag is refused.
    if (s[i] == '>' || (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '>')) break;
    std::string key = word();
    if (key.empty() || i + 1 >= s.size() || s[i] != '=' || s[i + 1] != '"') return false;
    i += 2;
    auto close = s.find('"', i);
    if (close == std::string::npos) return false;
    e->attributes[key] = s.substr(i, close - i);
    i = close + 1;
  }
  *empty_element = s[i] == '/';
  *pos = i + (*empty_element ? 2 : 1);
  return true;
}

}  // namespace

bool decode_markup(const std::string& markup, DecodedJob* job, std::string* error) {
  auto fail = [error](const std::string& why) {
    *error = why;
    return false;
  };
  int scale = 0;
  std::size_t width = 0, line = 0, next_free = 0;
  bool in_block = false;
  std::size_t pos = 0;
  std::vector<std::pair<std::size_t, std::string>> blocks;
  while (pos < markup.size()) {
    std::size_t lt = markup.find('<', pos);
    std::string between = markup.substr(pos, lt == std::string::npos ? std::string::npos : lt - pos);
    if (in_block) {
      if (!lower_hex(between)) return fail("block text is not lower-case hex: " + between.substr(0, 40));
      // The width is rounded up to whole bytes: 12 dots take 2 bytes, so the text must have 4
      // characters.
      if (between.size() != 2 * ((width + 7) / 8)) {
        return fail("a block of " + std::to_string(between.size()) + " characters on a page of " + std::to_string(width) + " dots");
      }
      if (line < next_free) return fail("line " + std::to_string(line) + " sent again or out of order");
      blocks.emplace_back(line, between);
      job->block_lines.push_back(line);
    } else if (between.find_first_not_of("\r\n") != std::string::npos) {
      return fail("text outside a block: " + between);
    }
    if (lt == std::string::npos) break;
    pos = lt;
    MarkupElement e;
    bool empty_element = false;
    if (!read_tag(markup, &pos, &e, &empty_element)) return fail("not a tag at " + markup.substr(lt, 40));
    // The scale is master units per dot, taken from the first element: a masterunit of 1200 and a
    // dpi of 300 give 4, so a paper width of 1600 means 400 dots. The printhead element has to
    // precede paper and ymabs, which divide by the scale.
    if (e.name == "printhead") scale = number(job->elements.front(), "masterunit") / number(e, "dpi");
    if (e.name == "paper") width = static_cast<std::size_t>(number(e, "width") / scale);
    if (e.name == "ymabs") line = static_cast<std::size_t>(number(e, "value") / scale);
    if (e.name == "block") in_block = true;
    if (e.name == "/block") {
      in_block = false;
      next_free = ++line;
    }
    // The name is copied first because e is moved into the list, and a self-closing tag still
    // needs it for the end element added after it.
    const std::string name = e.name;
    job->elements.push_back(std::move(e));
    if (empty_element) job->elements.push_back(MarkupElement{"/" + name, {}});
  }
  std::size_t length = 0;
  for (const auto& e : job->elements) {
    if (e.name == "paper") length = static_cast<std::size_t>(number(e, "length") / scale);
  }
  job->page = platform::LabelBitmap(width, length);
  for (const auto& [y, text] : blocks) {
    if (y >= length) return fail("a block below the page");
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
      // lower_hex has already accepted the text, so each pair parses as one byte: "a5" gives 0xA5.
      job->page.row(y)[i] = static_cast<std::uint8_t>(std::stoi(text.substr(2 * i, 2), nullptr, 16));
    }
  }
  return true;
}

}  // namespace dotforge::test

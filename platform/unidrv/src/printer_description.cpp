/*
 * Reads a printer description, a text of key=value lines, and fills in command templates. The
 * parser looks keys up in tables that point into the result and stops at the first bad line with
 * its number. Checks that compare lines with each other wait until the last line is read, so lines
 * may come in any order. expand_command puts values into the {name} places of a command.
 */
#include "platform/printer_description.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace platform {
namespace {

std::string trim(const std::string& s) {
  const char* ws = " \t\r";
  // The carriage return is trimmed because getline leaves it at the end of a CRLF line.
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      // Any other escaped character stands for itself, so two backslashes give one; a lone
      // backslash at the end is kept.
      out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool positive(const std::string& s, int* value) {
  // The whole text has to be the number: "203" passes, while "203dpi", "-5" and an empty text
  // fail. The target may already have changed when this returns false.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc{} && end == s.data() + s.size() && *value > 0;
}

}  // namespace

std::optional<PrinterDescription> parse_printer_description(const std::string& text, std::string* error) {
  PrinterDescription d;
  std::map<std::string, std::string*> commands{
      {"JobStart", &d.job_start},           {"PageStart", &d.page_start}, {"YMoveAbsolute", &d.y_move_absolute},
      {"BlockStart", &d.block_start},       {"BlockEnd", &d.block_end},   {"PageEnd", &d.page_end},
      {"JobEnd", &d.job_end}};
  std::map<std::string, int*> numbers{{"MasterUnits", &d.master_units},
                                      {"MaxPaperWidth", &d.max_paper_width},
                                      {"MaxPaperLength", &d.max_paper_length}};
  // Presence is tracked apart from the text, so an empty BlockStart= still counts as given.
  bool block_start = false, block_end = false;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) return fail("no '=' in \"" + t + "\"");
    std::string key = trim(t.substr(0, eq));
    // Only the first '=' splits the line, so a command may contain more of them. Blanks right
    // after it stay part of a command.
    std::string value = t.substr(eq + 1);
    if (auto c = commands.find(key); c != commands.end()) {
      *c->second = unescape(value);
      block_start |= key == "BlockStart";
      block_end |= key == "BlockEnd";
    } else if (auto n = numbers.find(key); n != numbers.end()) {
      if (!positive(trim(value), n->second)) return fail(key + " is not a positive number");
    } else if (key == "Resolution") {
      std::string v = trim(value);
      // "8:203" gives resolution 8 and dpi 203; blanks around the colon fail.
      auto colon = v.find(':');
      PrinterResolution r;
      if (colon == std::string::npos || !positive(v.substr(0, colon), &r.resolution) ||
          !positive(v.substr(colon + 1), &r.dpi)) {
        return fail("Resolution is not <resolution>:<dpi>");
      }
      d.resolutions.push_back(r);
    } else if (key == "Form") {
      std::string v = trim(value);
      // The last colon ends the name and the x is searched after it, so the name may hold both:
      // "Box 2:1:1000x500" is form "Box 2:1", 1000 wide and 500 long.
      const auto colon = v.rfind(':');
      const auto by = colon == std::string::npos ? std::string::npos : v.find('x', colon);
      PrinterForm f;
      if (by == std::string::npos || !positive(trim(v.substr(colon + 1, by - colon - 1)), &f.width) ||
          !positive(trim(v.substr(by + 1)), &f.length)) {
        return fail("Form is not <name>:<width>x<length>");
      }
      f.name = trim(v.substr(0, colon));
      if (f.name.empty() || f.name.size() > 31 || f.name.find('\\') != std::string::npos)
        return fail("a form's name has 1 to 31 characters and no backslash");
      d.forms.push_back(std::move(f));
    } else {
      return fail("unknown key " + key);
    }
  }
  auto missing = [&](const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  };
  if (!d.master_units) return missing("MasterUnits is missing");
  if (!d.max_paper_width || !d.max_paper_length) return missing("MaxPaperWidth or MaxPaperLength is missing");
  if (d.resolutions.empty()) return missing("no Resolution");
  for (const auto& r : d.resolutions) {
    // plan_page divides the master units by the dpi; a finer resolution would give a scale of 0
    // and then a division by zero.
    if (r.dpi > d.master_units) return missing("a resolution finer than the master units");
  }
  if (!block_start || !block_end) return missing("BlockStart or BlockEnd is missing");
  for (const auto& f : d.forms) {
    if (f.width > d.max_paper_width || f.length > d.max_paper_length)
      return missing("the form " + f.name + " is larger than the largest paper");
  }
  return d;
}

std::optional<PrinterDescription> load_printer_description(const std::string& path, std::string* error) {
  std::ifstream in(to_native_path(path), std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be opened";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parse_printer_description(text.str(), error);
}

// Scans once from left to right and never rescans inserted values. With Pos as 12, "{a{Pos}" gives
// "{a12": the name "a{Pos" is unknown, so only its brace is copied and the search goes on at the
// next character.
std::string expand_command(const std::string& command, const std::map<std::string, std::string>& values) {
  std::string out;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == '{') {
      auto close = command.find('}', i);
      if (close != std::string::npos) {
        auto v = values.find(command.substr(i + 1, close - i - 1));
        if (v != values.end()) {
          out += v->second;
          i = close + 1;
          continue;
        }
      }
    }
    out += command[i++];
  }
  return out;
}

}  // namespace platform

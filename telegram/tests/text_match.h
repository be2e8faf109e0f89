// A small pattern match for log lines whose time or ids vary: in the pattern "#"
// matches one digit, "?" any one character and "*" any run of characters; every
// other character matches itself.
#pragma once
#include <string_view>

inline bool TextMatches(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (size_t skip = 0; skip <= text.size(); ++skip)
      if (TextMatches(text.substr(skip), pattern.substr(1))) return true;
    return false;
  }
  if (text.empty()) return false;
  const char p = pattern[0], c = text[0];
  const bool ok = p == '?' || (p == '#' ? (c >= '0' && c <= '9') : p == c);
  return ok && TextMatches(text.substr(1), pattern.substr(1));
}

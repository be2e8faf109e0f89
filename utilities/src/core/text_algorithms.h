// The text algorithms behind the trimming, replacing and editing members, for
// narrow and wide text alike. They work on standard strings; the members wrap them
// in the object's lock and its buffer and pointer forms.
#pragma once
#include <cstdint>
#include <string>

namespace nsKelvUtilities::textalgo {

template <typename Char>
bool IsWhite(Char c) {
  return c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == Char('\f') ||
         c == Char('\r');
}

template <typename Char>
void TrimLeftBlanks(std::basic_string<Char>& s) {
  size_t n = 0;
  while (n < s.size() && s[n] == Char(' ')) ++n;
  s.erase(0, n);
}

template <typename Char>
void TrimRightBlanks(std::basic_string<Char>& s) {
  while (!s.empty() && s.back() == Char(' ')) s.pop_back();
}

template <typename Char>
void TrimEol(std::basic_string<Char>& s) {
  while (!s.empty() && (s.back() == Char('\r') || s.back() == Char('\n'))) s.pop_back();
}

// White space, then whole copies of the pattern, off the front.
template <typename Char>
void TrimLeftPattern(std::basic_string<Char>& s, const std::basic_string<Char>& pattern) {
  size_t at = 0;
  while (at < s.size() && IsWhite(s[at])) ++at;
  if (!pattern.empty())
    while (s.compare(at, pattern.size(), pattern) == 0) at += pattern.size();
  s.erase(0, at);
}

// Trailing blanks, then trailing copies of the pattern's first character, never
// the text's first character.
template <typename Char>
void TrimRightPattern(std::basic_string<Char>& s, const std::basic_string<Char>& pattern) {
  TrimRightBlanks(s);
  if (pattern.empty()) return;
  while (s.size() > 1 && s.back() == pattern[0]) s.pop_back();
}

// Every copy of the pattern erased; the search resumes where the copy stood, so a
// copy that erasing forms from there on goes too.
template <typename Char>
void RemoveEvery(std::basic_string<Char>& s, const std::basic_string<Char>& pattern) {
  if (pattern.empty()) return;
  size_t at = 0;
  while ((at = s.find(pattern, at)) != std::basic_string<Char>::npos) {
    s.erase(at, pattern.size());
  }
}

inline const char* kMarker = "***!=&135*#xcvf***";

template <typename Char>
std::basic_string<Char> Marker() {
  std::basic_string<Char> m;
  for (const char* p = kMarker; *p; ++p) m.push_back(Char(*p));
  return m;
}

// Replaces every `search` in `s` by `replacement`; answers the count. With
// `againAtInsert` the next search starts where the inserted text begins (an
// occurrence formed by it and what follows is replaced too), else after it.
template <typename Char>
std::int32_t ReplaceAll(std::basic_string<Char>& s, const std::basic_string<Char>& search,
                        const std::basic_string<Char>& replacement, bool againAtInsert) {
  if (search.empty()) return 0;
  const std::basic_string<Char> marker = Marker<Char>();
  bool useMarker = replacement.find(search) != std::basic_string<Char>::npos;
  const std::basic_string<Char>& inserted = useMarker ? marker : replacement;
  // Searching again inside the inserted text could never end when it holds the search.
  bool again = againAtInsert && inserted.find(search) == std::basic_string<Char>::npos;
  std::int32_t count = 0;
  size_t at = 0;
  while ((at = s.find(search, at)) != std::basic_string<Char>::npos) {
    s.replace(at, search.size(), inserted);
    ++count;
    if (!again) at += inserted.size();
  }
  if (useMarker) {
    bool markerAgain = replacement.find(marker) == std::basic_string<Char>::npos;
    at = 0;
    while ((at = s.find(marker, at)) != std::basic_string<Char>::npos) {
      s.replace(at, marker.size(), replacement);
      if (!markerAgain) at += replacement.size();
    }
  }
  return count;
}

}  // namespace nsKelvUtilities::textalgo

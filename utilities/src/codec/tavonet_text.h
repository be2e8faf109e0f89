// Small text helpers of the codec: the qualified operation names, ASCII case,
// narrowing of digit texts, a clamped substring and number reading with the
// limits of a 32-bit long.
#pragma once
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#define TAVO_NAME(op) u"nsKelvUtilities::CTavoNet::" op

namespace nsKelvUtilities {

inline char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// Digits and signs survive; anything beyond ASCII becomes a character no number holds.
inline std::string Narrow(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '\x7f');
  return out;
}

inline std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The characters from `start` on, at most `count`; empty when `start` lies beyond the end.
inline std::u16string SafeSub(const std::u16string& text, size_t start, size_t count = std::u16string::npos) {
  return start >= text.size() ? std::u16string() : text.substr(start, count);
}

// strtol with a 32-bit long: leading blanks and one sign, reading stops at the
// first character that is not a digit, values beyond the range are clamped.
inline std::int32_t ReadLong(const std::string& text, int base) {
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, base);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return std::int32_t(v);
}

}  // namespace nsKelvUtilities

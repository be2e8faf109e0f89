// Text: 8-bit text is Windows-1252 bytes in std::string, wide text is UTF-16 in
// std::u16string. Conversions between them and UTF-8, ASCII case folding, and
// printf-style formatting with the Windows meaning of %S (a wide string argument
// in a narrow format, a narrow one in a wide format).
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

namespace platform {

// Windows-1252 <-> UTF-16. Bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the same code point, as Windows does, so every byte
// survives a round trip. A character with no Windows-1252 byte becomes `fallback`.
std::u16string cp1252_to_utf16(std::string_view text);
std::string utf16_to_cp1252(std::u16string_view text, char fallback = '?');

// UTF-8 conversions. Invalid UTF-8 sequences become U+FFFD; unpaired surrogates
// in UTF-16 become U+FFFD in UTF-8.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::string cp1252_to_utf8(std::string_view text);
std::string utf8_to_cp1252(std::string_view text, char fallback = '?');

// ASCII case folding: only A-Z and a-z change; every other byte stays as it is.
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr char16_t ascii_lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }
constexpr char16_t ascii_upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
std::u16string ascii_lower(std::u16string_view text);
std::u16string ascii_upper(std::u16string_view text);

// Compares without regard to ASCII letter case: <0, 0 or >0 like strcmp.
int compare_nocase(std::string_view a, std::string_view b);
int compare_nocase(std::u16string_view a, std::u16string_view b);
inline bool equals_nocase(std::string_view a, std::string_view b) { return compare_nocase(a, b) == 0; }
inline bool equals_nocase(std::u16string_view a, std::u16string_view b) { return compare_nocase(a, b) == 0; }

// Ordering functor for maps keyed without regard to ASCII case.
struct NocaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return compare_nocase(a, b) < 0; }
  bool operator()(std::u16string_view a, std::u16string_view b) const { return compare_nocase(a, b) < 0; }
};

// printf-style formatting into a std::string. Beside the C conversions it takes
// the Windows forms: %S (and %ls, %ws) is a `const char16_t*` argument converted to
// Windows-1252, %hs a narrow string, and the size prefixes I64, I32 and I. A null
// string argument prints "(null)".
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list args);
// The same rules without the compiler's printf check, for formats that use %S.
std::string format_win(const char* fmt, ...);

// Wide formatting: %s is a `const char16_t*`, %S and %hs a narrow `const char*`.
std::u16string wformat(const char16_t* fmt, ...);
std::u16string vwformat(const char16_t* fmt, va_list args);

}  // namespace platform

// The library's formats are written for a 32-bit `long`. On a 64-bit build the C
// library reads "%ld" as 64 bits, so the length prefix `l` of an integer conversion
// is dropped before the format reaches the platform formatter; `ll`, `%ls` and
// `%lc` keep their meaning.
#include "kelv/kelv_format.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cuchar>

#include "platform/text.h"

namespace nsKelvUtilities {

namespace {

bool IsIntegerConversion(char16_t c) {
  return c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'o';
}

std::u16string With32BitLong(const TCHAR* format) {
  std::u16string out;
  for (const TCHAR* p = format; *p; ++p) {
    out += *p;
    if (*p != u'%') continue;
    ++p;
    if (*p == u'%') {
      out += *p;
      continue;
    }
    while (*p && (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0' || *p == u'*' ||
                  *p == u'.' || (*p >= u'1' && *p <= u'9'))) {
      out += *p++;
    }
    if (*p == u'l' && p[1] != u'l' && IsIntegerConversion(p[1])) ++p;  // drop the single `l`
    if (!*p) break;
    out += *p;
  }
  return out;
}

}  // namespace

std::u16string KelvVFormat(const TCHAR* format, va_list args) {
  if (!format) return {};
  std::u16string fixed = With32BitLong(format);
  return platform::vwformat(fixed.c_str(), args);
}

std::u16string KelvFormat(const TCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string out = KelvVFormat(format, ap);
  va_end(ap);
  return out;
}

std::u16string KelvPadRight(std::u16string_view text, size_t width) {
  std::u16string out(text);
  if (out.size() < width) out.append(width - out.size(), u' ');
  return out;
}

std::optional<std::u16string> KelvMultiByteToWide(const char* text) {
  std::u16string wide;
  std::mbstate_t state{};
  const char* at = text;
  const char* end = text + std::strlen(text);
  while (at < end) {
    char16_t c = 0;
    const std::size_t n = std::mbrtoc16(&c, at, static_cast<std::size_t>(end - at), &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      if (MB_CUR_MAX != 1) return std::nullopt;
      state = std::mbstate_t{};
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*at++)));
      continue;
    }
    if (n != static_cast<std::size_t>(-3)) at += n;  // -3: the second half of a pair, nothing read
    wide.push_back(c);
  }
  // A pair's second half still due after the last byte.
  char16_t c = 0;
  if (std::mbrtoc16(&c, end, 1, &state) == static_cast<std::size_t>(-3)) wide.push_back(c);
  return wide;
}

}  // namespace nsKelvUtilities

/*
 * Overwrites the data of password items in a text with asterisks, one pass per item code; code,
 * byte count and text length stay as they were.
 */
#include "line_log.h"

#include <algorithm>

namespace nsKelvPelkDriver {

namespace {
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

unsigned HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  return (c | 0x20) - u'a' + 10;
}
}  // namespace

std::u16string MaskPasswordRecords(std::u16string text) {
  for (const char16_t* code : {u"9725", u"9770"}) {
    for (size_t at = text.find(code); at != std::u16string::npos; at = text.find(code, at + 4)) {
      const size_t count = at + 4;
      if (count + 4 > text.size()) break;
      unsigned bytes = 0;
      bool numeric = true;
      for (size_t i = count; i < count + 4; ++i) {
        numeric = numeric && IsHexDigit(text[i]);
        if (numeric) bytes = bytes * 16 + HexValue(text[i]);
      }
      if (!numeric || bytes == 0) continue;
      const size_t start = count + 4;
      // The count is hexadecimal and rounded up to an even number of bytes, two digits each:
      // "0003" masks 8 characters. A text cut short is masked to its end.
      const size_t end = std::min(text.size(), start + size_t(bytes + 1) / 2 * 4);
      std::fill(text.begin() + std::ptrdiff_t(start), text.begin() + std::ptrdiff_t(end), u'*');
    }
  }
  return text;
}

}  // namespace nsKelvPelkDriver

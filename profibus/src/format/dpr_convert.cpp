// The descriptor walk (see dpr_convert.h). Every unit reads its source bytes
// before writing, so a conversion in place is safe.
#include "format/dpr_convert.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace profibus {

namespace {

// Walks the descriptor; `unit` gets (code, count, &src_pos, &dst_pos, next code)
// and does the bytes. Positions advance as the language says.
template <typename Unit>
PbError walk(const char* d, Unit unit) {
  PbError result = kOk;
  std::size_t pos = 0;
  for (const char* p = d; *p;) {
    bool counted = false;
    bool too_large = false;
    std::size_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      if (!too_large) n = n * 10 + static_cast<std::size_t>(*p - '0');
      if (n > kDprMaxCount) too_large = true;
      counted = true;
      ++p;
    }
    if (!*p) break;
    if (!counted) n = 1;
    char code = *p++;
    if (too_large) {
      // No request is that long: the code is refused like an unknown one, so a
      // count cannot wrap the positions round.
      result = kErrDescriptor;
      continue;
    }
    switch (code) {
      case '_': break;
      case 's': case 'b': unit(code, pos, 2 * n); pos += 2 * n; break;
      case 'l': case 'p': unit(code, pos, 4 * n); pos += 4 * n; break;
      case 'n': unit(code, pos, n); pos += n; break;
      case 'c': {
        std::size_t written = (n + 1) / 2 * 2;
        if (n % 2 == 1 && *p == 'c') {
          // The next code is the missing character of the last pair.
          ++p;
          unit(code, pos, written);
          pos += n + 1;
        } else {
          unit(code, pos, written);
          pos += n;
        }
        break;
      }
      default: result = kErrDescriptor; break;
    }
  }
  return result;
}

}  // namespace

PbError DprConvert(void* dst_v, const void* src_v, const char* descriptor) {
  auto* dst = static_cast<std::uint8_t*>(dst_v);
  // A code after an odd character count starts on the last byte the characters
  // wrote and reads it as written. Converting a copy works in the destination,
  // so it gives exactly what converting in place gives.
  if (dst_v != src_v) std::memmove(dst, src_v, DprConvertSize(descriptor));
  const std::uint8_t* src = dst;
  return walk(descriptor, [&](char code, std::size_t pos, std::size_t len) {
    for (std::size_t i = 0; i < len;) {
      const std::uint8_t* s = src + pos + i;
      std::uint8_t* o = dst + pos + i;
      switch (code) {
        case 's': { std::uint8_t a = s[0], b = s[1]; o[0] = a; o[1] = b; i += 2; break; }
        case 'b': case 'c': { std::uint8_t a = s[0], b = s[1]; o[0] = b; o[1] = a; i += 2; break; }
        case 'l': { std::uint8_t a = s[0], b = s[1], c = s[2], e = s[3];
                    o[0] = c; o[1] = e; o[2] = a; o[3] = b; i += 4; break; }
        case 'p': { std::uint8_t a = s[0], b = s[1], c = s[2], e = s[3];
                    o[0] = e; o[1] = c; o[2] = b; o[3] = a; i += 4; break; }
        default: o[0] = s[0]; i += 1; break;  // 'n'
      }
    }
  });
}

std::size_t DprConvertSize(const char* descriptor) {
  std::size_t end = 0;
  walk(descriptor, [&](char, std::size_t pos, std::size_t len) { end = std::max(end, pos + len); });
  return end;
}

void DprAppendItem(std::string& data, const void* item, std::size_t length) {
  data.append(static_cast<const char*>(item), length);
  if (length % 2) data.push_back('\0');
}

}  // namespace profibus

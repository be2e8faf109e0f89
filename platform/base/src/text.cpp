// Windows-1252, UTF-16 and UTF-8 conversions and ASCII case folding.
#include "platform/text.h"

#include <array>

namespace platform {

namespace {

// Code points of bytes 0x80..0x9F. The five bytes Windows-1252 leaves undefined
// map to the C1 control of the same number, as Windows' own conversion does.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point; inside, the table decides, so
// 0x80 gives U+20AC.
char16_t byte_to_unit(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
  return b;
}

// The Windows-1252 byte of a code point, or -1.
int unit_to_byte(char32_t c) {
  // Code points 0x80 to 0x9F are left to the table search: U+0081 is found there as itself, but
  // U+0080 is not, as byte 0x80 means the euro sign, and gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == c) return 0x80 + i;
  }
  return -1;
}

// The first byte tells the length and each later one carries six bits: U+20AC becomes E2 82 AC.
// Surrogates are not checked for, as the callers pass only decoded text or table values.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes UTF-8 into code points; invalid sequences become U+FFFD.
template <typename F>
void decode_utf8(std::string_view s, F&& emit) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length. 0 marks a byte that cannot start one: a stray
    // continuation byte or 0xF8 and above.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (len == 0 || i + len > s.size()) {
      emit(char32_t{0xFFFD});
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    // The smallest code point that needs each length, indexed by `len`. It rejects overlong forms:
    // C0 80 decodes to 0, below the 0x80 that two bytes require.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      emit(char32_t{0xFFFD});
      // Moves on by one byte, not by `len`, so that good text after a bad lead byte is kept: E2 41
      // 42 gives U+FFFD, "A" and "B". A broken sequence can thus yield several replacements.
      ++i;
      continue;
    }
    emit(c);
    i += len;
  }
}

template <typename F>
void decode_utf16(std::u16string_view s, F&& emit) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      emit(char32_t(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate without its partner is replaced alone; the next unit is then looked at in its
      // own right.
      emit(char32_t{0xFFFD});
    } else {
      emit(char32_t{u});
    }
  }
}

void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // Splits the 20 bits above 0x10000 into two halves: 0x1F600 leaves 0xF600, which gives D83D
    // and DE00. Values past 0x10FFFF would not fit, and decode_utf8 lets none through.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The Windows-1252 byte of `c`, or `fallback` where it has none.
char byte_or(char32_t c, char fallback) {
  const int b = unit_to_byte(c);
  return b < 0 ? fallback : static_cast<char>(b);
}

}  // namespace

std::u16string cp1252_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += byte_to_unit(static_cast<unsigned char>(c));
  return out;
}

std::string utf16_to_cp1252(std::u16string_view text, char fallback) {
  std::string out;
  out.reserve(text.size());
  // Works by code point, so a surrogate pair outside Windows-1252 becomes one `fallback`, not two.
  // A lone surrogate arrives as U+FFFD, which has no byte either.
  decode_utf16(text, [&](char32_t c) { out += byte_or(c, fallback); });
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  // A first guess only: one unit can take three bytes, and the string then grows.
  out.reserve(text.size());
  decode_utf16(text, [&](char32_t c) { append_utf8(out, c); });
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as UTF-8 never has fewer bytes than the UTF-16 has units, bad bytes
  // included.
  out.reserve(text.size());
  decode_utf8(text, [&](char32_t c) { append_utf16(out, c); });
  return out;
}

std::string cp1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) append_utf8(out, byte_to_unit(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8_to_cp1252(std::string_view text, char fallback) {
  std::string out;
  out.reserve(text.size());
  decode_utf8(text, [&](char32_t c) { out += byte_or(c, fallback); });
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Picks the single-character overload, so this does not call itself.
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

std::u16string ascii_lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = ascii_lower(c);
  return out;
}

std::u16string ascii_upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = ascii_upper(c);
  return out;
}

namespace {
template <typename View>
int compare_nocase_impl(View a, View b) {
  // The common length is compared first and the sizes decide only when it matches: "abc" comes
  // before "ABCD", but after "ABBZ".
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compare as unsigned units so that bytes above 0x7F order after ASCII.
    auto ca = static_cast<std::make_unsigned_t<typename View::value_type>>(ascii_lower(a[i]));
    auto cb = static_cast<std::make_unsigned_t<typename View::value_type>>(ascii_lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}
}  // namespace

int compare_nocase(std::string_view a, std::string_view b) { return compare_nocase_impl(a, b); }
int compare_nocase(std::u16string_view a, std::u16string_view b) { return compare_nocase_impl(a, b); }

}  // namespace platform

// printf-style formatting with the Windows meanings of the string conversions:
// in a narrow format %s is narrow and %S wide; in a wide format %s is wide and %S
// narrow; %hs is always narrow and %ls/%ws always wide. Numbers are formatted by
// the C library, one conversion at a time, so every standard flag works.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace platform {

namespace {

// The argument size that the length prefix asks for. It selects the type that format_number()
// takes from the argument list, so a wrong value would also misplace the arguments that follow.
enum class Len { None, hh, h, l, ll, L, z, j, t };

// One parsed conversion. Width and precision use -1 for "not given", because a precision of 0 has
// a meaning of its own: "%.0s" prints no characters, "%s" the whole string.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Len len = Len::None;
  bool wide_prefix = false;    // l or w before s/c
  bool narrow_prefix = false;  // h before s/c
  char conv = 0;
};

// Reads one conversion after the '%'. `at` indexes the unit after '%' and is moved
// past the conversion. Units are passed as char32_t so one parser serves both widths.
template <typename Str>
bool parse_spec(const Str& f, size_t& at, Spec& s, va_list* ap) {
  // Gives 0 beyond the end, so the loops below stop at a format that breaks off early without
  // bounds checks of their own.
  auto peek = [&](size_t k = 0) -> char32_t { return at + k < f.size() ? char32_t(f[at + k]) : 0; };
  while (true) {
    char32_t c = peek();
    if (c == '-' || c == '+' || c == ' ' || c == '#' || c == '0') {
      s.flags += static_cast<char>(c);
      ++at;
    } else {
      break;
    }
  }
  if (peek() == '*') {
    // Arguments are taken in the order C prescribes: width, then precision, then the value. The
    // list is passed by pointer so that the caller continues after what was taken here.
    s.width = va_arg(*ap, int);
    // A negative width argument means left alignment: -8 is handled as "%-8".
    if (s.width < 0) {
      s.flags += '-';
      s.width = -s.width;
    }
    ++at;
  } else {
    while (peek() >= '0' && peek() <= '9') {
      if (s.width < 0) s.width = 0;
      s.width = s.width * 10 + int(peek() - '0');
      // Tested after each digit, so the number can't pass 1000009 and overflow before it is
      // refused.
      if (s.width > 100000) return false;
      ++at;
    }
  }
  if (peek() == '.') {
    ++at;
    // A dot without digits means precision 0.
    s.precision = 0;
    if (peek() == '*') {
      s.precision = va_arg(*ap, int);
      // A negative precision argument counts as not given.
      if (s.precision < 0) s.precision = -1;
      ++at;
    } else {
      while (peek() >= '0' && peek() <= '9') {
        s.precision = s.precision * 10 + int(peek() - '0');
        if (s.precision > 100000) return false;
        ++at;
      }
    }
  }
  char32_t c = peek();
  if (c == 'h') {
    ++at;
    if (peek() == 'h') {
      ++at;
      s.len = Len::hh;
    } else {
      s.len = Len::h;
      // Both readings are recorded, since the conversion letter is not known yet: h is a short for
      // numbers and a narrow argument for s and c.
      s.narrow_prefix = true;
    }
  } else if (c == 'l') {
    ++at;
    if (peek() == 'l') {
      ++at;
      s.len = Len::ll;
    } else {
      s.len = Len::l;
      s.wide_prefix = true;
    }
  } else if (c == 'w') {
    ++at;
    // Leaves the length at None, so w affects only strings and characters.
    s.wide_prefix = true;
  } else if (c == 'L') {
    ++at;
    s.len = Len::L;
  } else if (c == 'z') {
    ++at;
    s.len = Len::z;
  } else if (c == 'j') {
    ++at;
    s.len = Len::j;
  } else if (c == 't') {
    ++at;
    s.len = Len::t;
  } else if (c == 'I') {
    ++at;
    if (peek() == '6' && peek(1) == '4') {
      // I64 becomes ll, the C library's name for a 64-bit integer; both digits must match before
      // they are skipped.
      at += 2;
      s.len = Len::ll;
    } else if (peek() == '3' && peek(1) == '2') {
      at += 2;
      s.len = Len::None;
    } else {
      s.len = Len::t;  // pointer-sized
    }
  }
  c = peek();
  // Refuses a format that ends inside a conversion, and letters outside ASCII, which would not
  // survive the cast to char.
  if (c == 0 || c > 0x7F) return false;
  s.conv = static_cast<char>(c);
  ++at;
  return true;
}

// Rebuilds the conversion for snprintf() with a standard length prefix in place of the Windows
// one: "%08I64X" becomes "%08llX".
std::string conversion_text(const Spec& s, const char* len) {
  std::string out(1, '%');
  out += s.flags;
  if (s.width >= 0) out += std::to_string(s.width);
  if (s.precision >= 0) {
    out += '.';
    out += std::to_string(s.precision);
  }
  out += len;
  out += s.conv;
  return out;
}

template <typename T>
std::string c_format(const std::string& conversion, T value) {
  char buf[128];
  int n = std::snprintf(buf, sizeof buf, conversion.c_str(), value);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, n);
  // snprintf() reports the full length even when the buffer is too small. For "%200d" it answers
  // 200, so 201 bytes are taken for the second pass and the terminator is cut off again.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), conversion.c_str(), value);
  big.resize(n);
  return big;
}

// Formats one numeric, pointer or character conversion as narrow ASCII text.
std::string format_number(const Spec& s, va_list* ap) {
  // Each va_arg type must match what the caller passed. Types smaller than int arrive as int,
  // which is why hh and h read an int and leave the narrowing to snprintf().
  switch (s.conv) {
    case 'd':
    case 'i':
      switch (s.len) {
        case Len::hh: return c_format(conversion_text(s, "hh"), va_arg(*ap, int));
        case Len::h: return c_format(conversion_text(s, "h"), va_arg(*ap, int));
        case Len::l: return c_format(conversion_text(s, "l"), va_arg(*ap, long));
        case Len::ll: return c_format(conversion_text(s, "ll"), va_arg(*ap, long long));
        case Len::z: return c_format(conversion_text(s, "z"), va_arg(*ap, ssize_t));
        case Len::j: return c_format(conversion_text(s, "j"), va_arg(*ap, std::intmax_t));
        case Len::t: return c_format(conversion_text(s, "t"), va_arg(*ap, std::ptrdiff_t));
        default: return c_format(conversion_text(s, ""), va_arg(*ap, int));
      }
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      switch (s.len) {
        case Len::hh: return c_format(conversion_text(s, "hh"), va_arg(*ap, unsigned));
        case Len::h: return c_format(conversion_text(s, "h"), va_arg(*ap, unsigned));
        case Len::l: return c_format(conversion_text(s, "l"), va_arg(*ap, unsigned long));
        case Len::ll: return c_format(conversion_text(s, "ll"), va_arg(*ap, unsigned long long));
        case Len::z: return c_format(conversion_text(s, "z"), va_arg(*ap, size_t));
        case Len::j: return c_format(conversion_text(s, "j"), va_arg(*ap, std::uintmax_t));
        case Len::t: return c_format(conversion_text(s, "t"), va_arg(*ap, std::ptrdiff_t));
        default: return c_format(conversion_text(s, ""), va_arg(*ap, unsigned));
      }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (s.len == Len::L) return c_format(conversion_text(s, "L"), va_arg(*ap, long double));
      // A float argument arrives as double, so one case covers both.
      return c_format(conversion_text(s, ""), va_arg(*ap, double));
    case 'p': return c_format(conversion_text(s, ""), va_arg(*ap, void*));
    // An unknown letter prints nothing and takes no argument.
    default: return {};
  }
}

// Pads `text` (already cut to the precision) to the width.
template <typename Out>
void append_padded(Out& out, const Out& text, const Spec& s) {
  bool left = s.flags.find('-') != std::string::npos;
  // The comparison comes first because the subtraction is unsigned and would wrap for text longer
  // than the width. Width 5 with "abc" gives two blanks; padding is with blanks even when the 0
  // flag is set.
  size_t pad = s.width > 0 && static_cast<size_t>(s.width) > text.size() ? s.width - text.size() : 0;
  if (!left) out.append(pad, ' ');
  out += text;
  if (left) out.append(pad, ' ');
}

// One engine for both widths. `Out` is std::string (Windows-1252) or std::u16string.
template <typename Out, typename Str>
Out run(const Str& f, va_list* ap) {
  constexpr bool kWide = std::is_same_v<Out, std::u16string>;
  Out out;
  auto to_out = [](std::string_view narrow) -> Out {
    if constexpr (kWide) {
      return cp1252_to_utf16(narrow);
    } else {
      return Out(narrow);
    }
  };
  auto from_wide = [](std::u16string_view wide) -> Out {
    if constexpr (kWide) {
      return Out(wide);
    } else {
      return utf16_to_cp1252(wide);
    }
  };
  size_t i = 0;
  while (i < f.size()) {
    auto c = f[i];
    if (c != '%') {
      out += static_cast<typename Out::value_type>(c);
      ++i;
      continue;
    }
    ++i;
    if (i < f.size() && f[i] == '%') {
      out += static_cast<typename Out::value_type>('%');
      ++i;
      continue;
    }
    // Remembers where the '%' stands, because parse_spec() may have moved i by the time it fails.
    size_t start = i - 1;
    Spec s;
    if (!parse_spec(f, i, s, ap)) {
      // A malformed conversion is copied as it stands and ends formatting.
      for (size_t k = start; k < f.size(); ++k) out += static_cast<typename Out::value_type>(f[k]);
      break;
    }
    switch (s.conv) {
      case 's':
      case 'S': {
        // Which width is the argument? Default: the format's own width for %s,
        // the other width for %S; h and l/w prefixes force narrow and wide.
        bool arg_wide = (s.conv == 's') == kWide;
        // In a narrow format the default makes %s narrow and %S wide; in a wide format it is the
        // other way round. The prefixes then override it, so %hs and %ls mean the same in both.
        if (s.narrow_prefix) arg_wide = false;
        if (s.wide_prefix) arg_wide = true;
        Out text;
        if (arg_wide) {
          const char16_t* p = va_arg(*ap, const char16_t*);
          if (!p) {
            text = to_out("(null)");
          } else {
            size_t n = 0;
            while (p[n] && (s.precision < 0 || n < static_cast<size_t>(s.precision))) ++n;
            text = from_wide(std::u16string_view(p, n));
          }
        } else {
          const char* p = va_arg(*ap, const char*);
          if (!p) {
            text = to_out("(null)");
          } else {
            // With a precision, no more than that many bytes are examined, so the string then
            // needs no terminator within them.
            size_t n = s.precision < 0 ? std::strlen(p) : strnlen(p, s.precision);
            text = to_out(std::string_view(p, n));
          }
        }
        // The limit is applied again in output units, so it holds even where the conversion
        // changed the length.
        if (s.precision >= 0 && text.size() > static_cast<size_t>(s.precision)) text.resize(s.precision);
        append_padded(out, text, s);
        break;
      }
      case 'c':
      case 'C': {
        bool arg_wide = (s.conv == 'c') == kWide;
        if (s.narrow_prefix) arg_wide = false;
        if (s.wide_prefix) arg_wide = true;
        // Both char and char16_t are promoted to int when passed as variable arguments.
        int v = va_arg(*ap, int);
        Out text;
        if (arg_wide) {
          char16_t w = static_cast<char16_t>(v);
          // The view has an explicit length of 1, so a zero character is written out like any
          // other.
          text = from_wide(std::u16string_view(&w, 1));
        } else {
          char n = static_cast<char>(v);
          text = to_out(std::string_view(&n, 1));
        }
        append_padded(out, text, s);
        break;
      }
      // The argument is still taken, so the next conversion reads its own.
      case 'n':
        // Writing through a pointer taken from the arguments is never done.
        (void)va_arg(*ap, void*);
        break;
      default: {
        // snprintf() has already applied width and flags here, so append_padded() is not needed.
        std::string n = format_number(s, ap);
        out += to_out(n);
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::string vformat(const char* fmt, va_list args) {
  if (!fmt) return {};
  va_list ap;
  // The copy leaves the caller's list untouched. It also gives a local object whose address can be
  // passed on: where va_list is an array type, a parameter decays to a pointer and its address has
  // the wrong type.
  va_copy(ap, args);
  std::string out = run<std::string>(std::string_view(fmt), &ap);
  va_end(ap);
  return out;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

std::string format_win(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string out = vformat(fmt, ap);
  va_end(ap);
  return out;
}

std::u16string vwformat(const char16_t* fmt, va_list args) {
  // A null format gives an empty string, as in vformat().
  if (!fmt) return {};
  va_list ap;
  va_copy(ap, args);
  std::u16string out = run<std::u16string>(std::u16string_view(fmt), &ap);
  va_end(ap);
  return out;
}

std::u16string wformat(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string out = vwformat(fmt, ap);
  va_end(ap);
  return out;
}

}  // namespace platform

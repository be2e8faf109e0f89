/*
 * Converts between code page bytes and UTF-16 behind two functions shaped like the system calls.
 * Each checks its arguments, maps the special page numbers with Resolve, lets Decode or Encode
 * build the whole result in memory, and hands it to CopyOut, which alone writes to the caller's
 * buffer. Decode and Encode choose one of four routes: the platform's converters, the identity
 * page, iconv for multi-byte pages, or a cached table for single-byte ones. Errors travel as a
 * number in the result and become the thread's last error only in the two public functions.
 */
#include "codepage.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/text.h"

namespace nsKelvUtilities {

namespace {

constexpr DWORD kNoUnicodeTranslation = 1113;  // ERROR_NO_UNICODE_TRANSLATION

// The iconv name of a Windows code page, or null when we do not know it.
const char* IconvName(std::int32_t cp) {
  // 1252, 28591 and 65001 are missing because Decode and Encode deal with them before a name is
  // needed.
  static const std::map<std::int32_t, const char*> names = {
      {2, "MACINTOSH"},     {437, "CP437"},      {737, "CP737"},         {775, "CP775"},     {850, "CP850"},
      {852, "CP852"},       {855, "CP855"},      {857, "CP857"},         {858, "CP858"},     {860, "CP860"},
      {861, "CP861"},       {862, "CP862"},      {863, "CP863"},         {864, "CP864"},     {865, "CP865"},
      {866, "CP866"},       {874, "CP874"},      {1250, "CP1250"},       {1251, "CP1251"},   {1253, "CP1253"},
      {1254, "CP1254"},     {1255, "CP1255"},    {1256, "CP1256"},       {1257, "CP1257"},   {1258, "CP1258"},
      {10000, "MACINTOSH"}, {20866, "KOI8-R"},   {21866, "KOI8-U"},      {28592, "ISO-8859-2"},
      {28593, "ISO-8859-3"}, {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},
      {28597, "ISO-8859-7"}, {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28605, "ISO-8859-15"},
      {932, "CP932"},       {936, "CP936"},      {949, "CP949"},         {950, "BIG5"},      {20936, "EUC-CN"},
      {54936, "GB18030"},   {65000, "UTF-7"}};
  auto it = names.find(cp);
  return it == names.end() ? nullptr : it->second;
}

// Pages that cannot be a table of 256 entries. Each one needs an entry in IconvName as well,
// because Decode and Encode pass that name to iconv_open without a null test.
bool IsMultiByte(std::int32_t cp) {
  return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 20936 || cp == 54936 || cp == 65000;
}

// Runs before any other page test, so the code behind it sees 1252 for 0 and 3, 850 for 1 and
// 10000 for 2.
std::int32_t Resolve(std::int32_t cp) {
  if (cp == 0 || cp == 3) return 1252;
  if (cp == 1) return 850;
  if (cp == 2) return 10000;
  return cp;
}

// Owns one iconv descriptor, closed in the destructor; copying is deleted so that it is not closed
// twice. Check ok() before calling Run.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Converts all of `in`; answers false at an invalid or incomplete sequence,
  // leaving `in` at it. Output goes to `out` (appended).
  bool Run(const char*& in, size_t& left, std::string& out) {
    while (left > 0) {
      char buffer[256];
      char* dst = buffer;
      size_t room = sizeof buffer;
      char* src = const_cast<char*>(in);
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      in = src;
      out.append(buffer, size_t(dst - buffer));
      // E2BIG only says that the 256-byte buffer is full; the loop goes on with an empty one.
      // Other errors mean input that cannot be converted.
      if (r == size_t(-1) && errno != E2BIG) {
        // Puts the descriptor back into its initial state, so the caller can step over the bad
        // input and call Run again.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return false;
      }
    }
    char buffer[64];
    char* dst = buffer;
    size_t room = sizeof buffer;
    // A null input makes iconv write what it still holds back, such as the closing shift sequence
    // of a stateful encoding like UTF-7.
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buffer, size_t(dst - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

// Puts units together from low and high byte by hand, so the result does not depend on the
// machine's byte order. An odd last byte is dropped.
std::u16string FromUtf16Le(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = char16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8));
  return out;
}

std::string ToUtf16Le(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = char(text[i] & 0xFF);
    out[2 * i + 1] = char(text[i] >> 8);
  }
  return out;
}

// A single-byte page as a table, both ways.
struct SingleByteTable {
  std::array<char16_t, 256> toWide{};
  std::unordered_map<char16_t, std::uint8_t> toByte;
};

// Returns the table for a page, built on first use, or null when iconv cannot supply the page. The
// lock is held while building, so two threads cannot build the same table. Failures are not
// cached.
const SingleByteTable* TableFor(std::int32_t cp) {
  static std::mutex lock;
  static std::map<std::int32_t, std::unique_ptr<SingleByteTable>> tables;
  std::lock_guard<std::mutex> guard(lock);
  auto it = tables.find(cp);
  if (it != tables.end()) return it->second.get();
  const char* name = IconvName(cp);
  if (!name) return nullptr;
  Iconv conv("UTF-16LE", name);
  if (!conv.ok()) return nullptr;
  auto table = std::make_unique<SingleByteTable>();
  std::array<bool, 256> defined{};
  std::array<bool, 256> taken{};  // code points below 256 that a defined byte maps to
  for (int b = 0; b < 256; ++b) {
    char byte = char(b);
    const char* in = &byte;
    size_t left = 1;
    std::string out;
    std::u16string wide;
    if (conv.Run(in, left, out)) wide = FromUtf16Le(out);
    // Only a byte that gives exactly one UTF-16 unit counts as defined; an error, no output or a
    // longer result does not.
    defined[b] = wide.size() == 1;
    if (defined[b]) {
      table->toWide[b] = wide[0];
      if (wide[0] < 256) taken[wide[0]] = true;
    }
  }
  // An undefined byte keeps its value, or goes to the private use area when a
  // defined byte holds that value already, so no two bytes share a character.
  for (int b = 0; b < 256; ++b)
    if (!defined[b]) table->toWide[b] = taken[b] ? char16_t(0xF700 + b) : char16_t(b);
  // Counting down lets lower bytes overwrite higher ones. If 0x41 and 0xC1 both mapped to "A",
  // 0xC1 would be entered first and 0x41 would remain.
  for (int b = 255; b >= 0; --b) table->toByte[table->toWide[b]] = std::uint8_t(b);  // the lowest byte wins
  // The map holds the table by pointer, so the address stays valid when later pages are added.
  return (tables[cp] = std::move(table)).get();
}

// Conversion results before they are copied out.
struct Decoded {
  bool ok = true;
  DWORD error = 0;
  std::u16string text;
};
struct Encoded {
  bool ok = true;
  DWORD error = 0;
  std::string bytes;
};

Decoded Decode(std::int32_t cp, DWORD flags, std::string_view in) {
  Decoded d;
  // Strict matters for UTF-8 and the multi-byte pages only; on the single-byte routes each byte
  // has a character, so nothing can be invalid.
  bool strict = (flags & KELV_MB_ERR_INVALID_CHARS) != 0;
  if ((flags & ~KELV_MB_ERR_INVALID_CHARS) != 0) return {false, ERROR_INVALID_FLAGS, {}};
  if (cp == 65001) {
    d.text = platform::utf8_to_utf16(in);
    // U+FFFD may be a replacement or may really stand in the input. Encoding back tells them
    // apart: EF BF BD comes back unchanged, while a lone C3 comes back as EF BF BD and is refused.
    if (strict && d.text.find(u'\uFFFD') != std::u16string::npos &&
        platform::utf16_to_utf8(d.text) != std::string(in))
      return {false, kNoUnicodeTranslation, {}};
    return d;
  }
  if (cp == 1252) {
    d.text = platform::cp1252_to_utf16(in);
    return d;
  }
  if (cp == 28591) {
    for (char c : in) d.text.push_back(char16_t(std::uint8_t(c)));
    return d;
  }
  if (IsMultiByte(cp)) {
    Iconv conv("UTF-16LE", IconvName(cp));
    if (!conv.ok()) return {false, ERROR_INVALID_PARAMETER, {}};
    const char* src = in.data();
    size_t left = in.size();
    std::string out;
    while (!conv.Run(src, left, out)) {
      if (strict) return {false, kNoUnicodeTranslation, {}};
      out.append("\xFD\xFF", 2);  // U+FFFD for the byte that cannot be read
      // Skips one byte only, so a valid character right after a bad lead byte is still read. Run
      // answers false only with input left, so left cannot fall below zero here.
      ++src;
      --left;
    }
    d.text = FromUtf16Le(out);
    return d;
  }
  const SingleByteTable* table = TableFor(cp);
  if (!table) return {false, ERROR_INVALID_PARAMETER, {}};
  for (char c : in) d.text.push_back(table->toWide[std::uint8_t(c)]);
  return d;
}

Encoded Encode(std::int32_t cp, DWORD flags, std::u16string_view in) {
  Encoded e;
  if (flags != 0) return {false, ERROR_INVALID_FLAGS, {}};
  if (cp == 65001) {
    e.bytes = platform::utf16_to_utf8(in);
    return e;
  }
  if (cp == 1252) {
    e.bytes = platform::utf16_to_cp1252(in, '?');
    return e;
  }
  if (cp == 28591) {
    for (char16_t c : in) e.bytes.push_back(c < 256 ? char(c) : '?');
    return e;
  }
  if (IsMultiByte(cp)) {
    Iconv conv(IconvName(cp), "UTF-16LE");
    if (!conv.ok()) return {false, ERROR_INVALID_PARAMETER, {}};
    std::string wide = ToUtf16Le(in);
    const char* src = wide.data();
    size_t left = wide.size();
    while (!conv.Run(src, left, e.bytes)) {
      e.bytes.push_back('?');
      // Skip the unit, both units of a surrogate pair.
      size_t skip = 2;
      // Four bytes are needed to look at two units. U+1F600 arrives as 3D D8 00 DE, read as D83D
      // and DE00, so the pair is skipped whole and leaves one "?".
      if (left >= 4) {
        char16_t unit = char16_t(std::uint8_t(src[0]) | (std::uint8_t(src[1]) << 8));
        char16_t next = char16_t(std::uint8_t(src[2]) | (std::uint8_t(src[3]) << 8));
        if (unit >= 0xD800 && unit < 0xDC00 && next >= 0xDC00 && next < 0xE000) skip = 4;
      }
      skip = std::min(skip, left);
      src += skip;
      left -= skip;
    }
    return e;
  }
  const SingleByteTable* table = TableFor(cp);
  if (!table) return {false, ERROR_INVALID_PARAMETER, {}};
  for (size_t i = 0; i < in.size(); ++i) {
    auto it = table->toByte.find(in[i]);
    e.bytes.push_back(it == table->toByte.end() ? '?' : char(it->second));
    // Steps over the low half of a surrogate pair, so that the pair gives one "?" and not two.
    if (in[i] >= 0xD800 && in[i] < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) ++i;
  }
  return e;
}

// Sizes count elements of Char, not bytes. Too small a buffer is left untouched, and the limit at
// the top exists because the size is returned as an int.
template <typename Char, typename Result>
int CopyOut(const Result& text, Char* output, int outputSize) {
  if (text.size() > size_t(INT32_MAX)) {
    platform::set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int needed = int(text.size());
  if (outputSize == 0) return needed;
  if (needed > outputSize) {
    platform::set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(output, text.data(), text.size() * sizeof(Char));
  return needed;
}

// Output equal to input is refused, so text cannot be converted in place. An input length of 0
// passes here and is caught by the callers.
bool BadArguments(const void* input, int inputLength, const void* output, int outputSize) {
  return !input || inputLength < -1 || outputSize < 0 || (outputSize > 0 && !output) ||
         (output && output == input);
}

}  // namespace

int KelvMultiByteToWideChar(std::int32_t codePage, DWORD flags, const char* input, int inputLength, char16_t* output,
                            int outputSize) {
  if (BadArguments(input, inputLength, output, outputSize) || inputLength == 0) {
    platform::set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted like any character: "abcdef" gives 7. With an
  // explicit length no terminator is added.
  size_t length = inputLength == -1 ? std::strlen(input) + 1 : size_t(inputLength);
  Decoded d = Decode(Resolve(codePage), flags, std::string_view(input, length));
  if (!d.ok) {
    platform::set_last_error(d.error);
    return 0;
  }
  return CopyOut(d.text, output, outputSize);
}

int KelvWideCharToMultiByte(std::int32_t codePage, DWORD flags, const char16_t* input, int inputLength, char* output,
                            int outputSize) {
  if (BadArguments(input, inputLength, output, outputSize) || inputLength == 0) {
    platform::set_last_error(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = inputLength == -1 ? std::char_traits<char16_t>::length(input) + 1 : size_t(inputLength);
  Encoded e = Encode(Resolve(codePage), flags, std::u16string_view(input, length));
  if (!e.ok) {
    platform::set_last_error(e.error);
    return 0;
  }
  return CopyOut(e.bytes, output, outputSize);
}

}  // namespace nsKelvUtilities

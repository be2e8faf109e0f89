// The "@" escape forms of device texts and the conversions between texts and byte
// buffers.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelv/codec/tavonet.h"
#include "kelv/kelv_operation.h"
#include "tavonet_text.h"

namespace nsKelvUtilities {

namespace {
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// Never fails: a character that is no hex digit yields its low byte, so 'F' gives 15 but 'G' gives
// 71. Callers that must reject such characters test IsHexDigit first; ConvertHex2BinaryBuffer
// takes the low byte as it comes.
unsigned HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c & 0xFFu;
}

// Expects a format with exactly one unsigned conversion. The formats used here need at most nine
// characters and the closing zero, and snprintf cuts anything longer than the buffer.
std::string Printf(const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The one-byte form of a character: its value below 256, else 0.
unsigned char OneByte(char16_t c) { return c < 256 ? static_cast<unsigned char>(c) : 0; }

// Replaces out with the printable form of one byte: 'A' stays "A", 10 becomes "@0A". The "@"
// itself must become "@40", or a reader would take it as the start of an escape. Copying by
// iterators lets one template fill both narrow and wide strings.
template <typename Text>
void SevenBit(unsigned char byte, Text& out) {
  std::string s = byte == '@' ? "@40" : (byte >= 32 && byte <= 126) ? std::string(1, char(byte)) : Printf("@%02X", byte);
  out.assign(s.begin(), s.end());
}

// Stricter than SevenBit: only hex digits stay as they are, so 'F' gives "F" while 'G' gives "@47"
// and a blank "@20".
template <typename Text>
void HeskChar(unsigned char byte, Text& out) {
  std::string s = IsHexDigit(byte) ? std::string(1, char(byte)) : Printf("@%02X", byte);
  out.assign(s.begin(), s.end());
}
}  // namespace

// Makes a text literal by escaping its "@" signs. An empty text returns KELV_OK and leaves out as
// it was, even with terminate set.
std::int32_t CTavoNet::ConvertText2Driver(const TCHAR* text, bool terminate, std::u16string& out) {
  if (!text) return KELV_NULL_ARGUMENT;
  if (!*text) return KELV_OK;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertText2Driver"), [&] {
    std::u16string escaped;
    std::int32_t result = m_pUtilities->ReplaceString(text, u"@", u"@40", escaped);
    if (result != 0) return result;
    // Zeros are added so that the decoded byte count is even: three characters get one zero, two
    // characters get two. The length is taken from the unescaped text because each "@40" decodes
    // back to one byte.
    if (terminate) escaped += std::char_traits<TCHAR>::length(text) % 2 ? u"@00" : u"@00@00";
    out = escaped;
    return KELV_OK;
  });
}

// Decodes the escapes in place, so the caller's buffer must be writable: "A@42C" becomes "ABC".
// The result ends at the first zero, whether it comes from "@00" or from an invalid escape such as
// the one in "A@4".
std::int32_t CTavoNet::ConvertDriver2Hex(TCHAR* text) {
  if (!text) return KELV_NULL_ARGUMENT;
  if (!*text) return KELV_OK;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertDriver2Hex"), [&] {
    size_t length = std::char_traits<TCHAR>::length(text);
    // The decoded text never grows, so a buffer as long as the input holds it.
    std::vector<TCHAR> decoded(length + 1, 0);
    size_t i = 0;
    for (size_t at = 0; at < length; ++i) {
      if (text[at] != u'@') {
        decoded[i] = text[at++];
      } else if (at + 2 < length + 0 && IsHexDigit(text[at + 1]) && IsHexDigit(text[at + 2])) {
        decoded[i] = TCHAR(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2]));
        at += 3;
      } else {
        ++at;  // an invalid escape leaves a zero: the decoded text ends here
      }
    }
    // The copy includes the closing zero. One is present even when nothing was shortened, since
    // decoded has one element more than the text and starts zeroed.
    std::char_traits<TCHAR>::copy(text, decoded.data(), std::char_traits<TCHAR>::length(decoded.data()) + 1);
    return KELV_OK;
  });
}

// Tells whether a character opens an escape. Control characters and those above 126 are logged and
// give KELV_FAILED, but isEscape is already false by then, so a caller may ignore the result and
// go on.
std::int32_t CTavoNet::ConsiderChars(const TCHAR* character, bool* isEscape) {
  if (!character || !isEscape) return KELV_NULL_ARGUMENT;
  const TCHAR* name = TAVO_NAME(u"ConsiderChars");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    *isEscape = false;
    char16_t c = *character;
    if (c >= 32 && c <= 64) {
      *isEscape = c == u'@';
      return KELV_OK;
    }
    if (c >= 65 && c <= 126) return KELV_OK;
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"You reached a point where you should never be");
    return KELV_FAILED;
  });
}

// Skips the "@" and reads the next two characters in base 16: "@1F" gives 31. Reading stops at the
// first bad digit without an error, so "@4G" gives 4 and "@GG" gives 0.
std::int32_t CTavoNet::ConvertAddString2Binary(const std::u16string& escape, unsigned short* value) {
  if (!value) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertAddString2Binary"), [&] {
    *value = static_cast<unsigned short>(ReadLong(Narrow(SafeSub(escape, 1, 2)), 16));
    return KELV_OK;
  });
}

// Writes one byte and moves the caller's cursor past it. No buffer size is passed, so the caller
// must have made room beforehand.
std::int32_t CTavoNet::ConcatinateBinaryChars(unsigned short value, unsigned char** cursor) {
  if (!cursor || !*cursor) return KELV_NULL_ARGUMENT;
  **cursor = static_cast<unsigned char>(value & 0xFF);
  ++*cursor;
  return KELV_OK;
}

// Same step for a plain character; one above 255 has no one-byte form and is written as 0.
std::int32_t CTavoNet::ConcatinateBinaryChars(const TCHAR* character, unsigned char** cursor) {
  if (!character || !cursor || !*cursor) return KELV_NULL_ARGUMENT;
  **cursor = OneByte(*character);
  ++*cursor;
  return KELV_OK;
}

// Turns escaped text into bytes: "A@0DB" gives 0x41, 0x0D, 0x42 and a count of 3. The caller takes
// over the array and must release it with delete[]. The bytes may contain zeros, so the count, not
// a terminator, marks the end.
std::int32_t CTavoNet::ConvertTavoNet2Binary(const std::u16string& text, unsigned char** bytes, int* count) {
  if (!bytes || !count) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertTavoNet2Binary"), [&] {
    // Each pass of the loop uses up at least one character and writes exactly one byte, so this
    // size is enough; the extra element remains as a zero behind the data.
    unsigned char* buffer = new unsigned char[text.size() + 1]();
    unsigned char* cursor = buffer;
    for (size_t at = 0; at < text.size();) {
      bool isEscape = false;
      ConsiderChars(&text[at], &isEscape);  // any other character is taken as a plain one
      // An "@" without two characters after it is plain text.
      if (isEscape && at + 2 < text.size()) {
        unsigned short value = 0;
        // The two characters are not checked for being hex digits. "@GG" is still consumed as a
        // whole and writes a zero byte, whereas ConvertDriver2Hex ends its text at such an escape.
        ConvertAddString2Binary(text.substr(at, 3), &value);
        ConcatinateBinaryChars(value, &cursor);
        at += 3;
      } else {
        ConcatinateBinaryChars(&text[at], &cursor);
        ++at;
      }
    }
    *bytes = buffer;
    *count = int(cursor - buffer);
    return KELV_OK;
  });
}

// Escapes what is not printable but keeps existing escapes, so a text that was already converted
// does not change: "a@41" and a line feed give "a@41@0A". The text is taken by value, so the
// caller may pass the same string as input and output.
std::int32_t CTavoNet::ConvertText2Ascii7BitText(std::string text, std::string& out) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertText2Ascii7BitText"), [&] {
    out.clear();
    for (size_t at = 0; at < text.size();) {
      if (text[at] == '@') {
        out += text.substr(at, 3);  // an escape passes through as it stands
        at += 3;
      } else {
        std::string one;
        ConvertByte2Ascii7Bit(static_cast<unsigned char>(text[at++]), one);
        out += one;
      }
    }
    return KELV_OK;
  });
}

std::int32_t CTavoNet::ConvertText2Ascii7BitText(std::u16string text, std::u16string& out) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertText2Ascii7BitText"), [&] {
    out.clear();
    for (size_t at = 0; at < text.size();) {
      if (text[at] == u'@') {
        out += text.substr(at, 3);
        // May step past the end when the text closes with a cut escape such as "@4"; substr has
        // then taken what was left and the loop ends.
        at += 3;
      } else {
        std::u16string one;
        // Only the low byte of a wide character reaches the conversion.
        ConvertByte2Ascii7Bit(static_cast<unsigned char>(text[at++] & 0xFF), one);
        out += one;
      }
    }
    return KELV_OK;
  });
}

// Replaces out instead of appending, which is why the text loops collect each piece in a string of
// its own.
std::int32_t CTavoNet::ConvertByte2Ascii7Bit(unsigned char byte, std::string& out) {
  SevenBit(byte, out);
  return KELV_OK;
}

std::int32_t CTavoNet::ConvertByte2Ascii7Bit(unsigned char byte, std::u16string& out) {
  SevenBit(byte, out);
  return KELV_OK;
}

// Escapes each 16-bit unit by its own value, without forming UTF-8 sequences: 0xE4 gives "@E4",
// 0x20AC gives "@20AC". An escape here can therefore be longer than two digits, while values below
// 16 are padded to two.
std::int32_t CTavoNet::ConvertString2Utf8HeskString(const TCHAR* text, std::u16string& out) {
  if (!text) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertString2Utf8HeskString"), [&] {
    out.clear();
    for (const TCHAR* p = text; *p; ++p) {
      unsigned c = *p;
      if (c == u'@')
        out += u"@40";
      else if (c >= 32 && c <= 126)
        out.push_back(char16_t(c));
      else
        out += Widen(Printf(c < 16 ? "@0%X" : c < 32 ? "@%02X" : "@%X", c));
    }
    return KELV_OK;
  });
}

// Appends to out without clearing it. The hex text is read in pairs, and an escaped pair keeps its
// original spelling, so "417c" gives "A@7c".
std::int32_t CTavoNet::ConvertHexString2HeskText(const std::u16string& hex, std::u16string& out) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertHexString2HeskText"), [&] {
    for (size_t at = 0; at < hex.size(); at += 2) {
      std::u16string pair = hex.substr(at, 2);
      std::uint32_t value = 0;
      m_pUtilities->Hex2Decimal(pair, value);
      // Within the printable range, 64 ("@") and 124 ("|") stay escaped: the first opens escapes,
      // the second separates fields in the readable telegram form.
      bool plain = (value >= 32 && value <= 63) || (value >= 65 && value <= 123) || value == 125 || value == 126;
      if (plain)
        out.push_back(char16_t(value));
      else
        out += u"@" + pair;
    }
    return KELV_OK;
  });
}

std::int32_t CTavoNet::ConvertByte2HeskChar(unsigned char byte, std::string& out) {
  HeskChar(byte, out);
  return KELV_OK;
}

std::int32_t CTavoNet::ConvertByte2HeskChar(unsigned char byte, std::u16string& out) {
  HeskChar(byte, out);
  return KELV_OK;
}

// In digit mode '7' gives 7 and 'F' gives 15, while other characters from 33 to 127 keep their
// code, such as 71 for 'G'. For the rest, a blank included, out is left untouched although KELV_OK
// is returned, so callers should preset it.
std::int32_t CTavoNet::ConvertHeskValue2Dez(bool digitMode, unsigned short value, int* out) {
  if (!out) return KELV_NULL_ARGUMENT;
  if (!digitMode) {
    *out = value;
  } else if (IsHexDigit(value)) {
    *out = int(HexValue(value));
  } else if ((value >= 33 && value <= 47) || (value >= 58 && value <= 64) || (value >= 71 && value <= 96) ||
             (value >= 103 && value <= 127)) {
    *out = value;
  }
  return KELV_OK;
}

// Spells each character as two ASCII hex digits: 'A' becomes the bytes '4' and '1'. The caller
// owns the array; two zero bytes follow the data and are not counted.
std::int32_t CTavoNet::ConvertString2Binary(const std::u16string& text, unsigned char** bytes, unsigned int* count) {
  if (!bytes || !count) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertString2Binary"), [&] {
    unsigned char* buffer = new unsigned char[2 * text.size() + 2]();
    for (size_t i = 0; i < text.size(); ++i) {
      std::string digits = Printf("%02X", text[i]);  // a character above 255 keeps its first two digits
      buffer[2 * i] = static_cast<unsigned char>(digits[0]);
      buffer[2 * i + 1] = static_cast<unsigned char>(digits[1]);
    }
    *bytes = buffer;
    *count = unsigned(2 * text.size());
    return KELV_OK;
  });
}

// Digits are not padded: a line feed gives just "A", so the result splits into pairs only when the
// characters lie between 16 and 255.
std::int32_t CTavoNet::ConvertAsciiString2HexString(const std::u16string& text, std::u16string& hex) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertAsciiString2HexString"), [&] {
    hex.clear();
    for (char16_t c : text) hex += Widen(Printf("%X", c));
    return KELV_OK;
  });
}

std::int32_t CTavoNet::ConvertBinaryByte2BinaryWide(const char* bytes, TCHAR** wide, int* count) {
  // Set before the argument check, so that a caller who reads only the count sees 0 after a null
  // argument.
  if (count) *count = 0;
  if (!bytes || !wide || !count) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertBinaryByte2BinaryWide"), [&] {
    size_t length = std::strlen(bytes);
    TCHAR* out = new TCHAR[length + 1]();
    // Going through unsigned char prevents sign extension: byte 0xE4 must become 0x00E4, not
    // 0xFFE4.
    for (size_t i = 0; i < length; ++i) out[i] = TCHAR(static_cast<unsigned char>(bytes[i]));
    *wide = out;
    *count = int(length);
    return KELV_OK;
  });
}

// Unpacks two bytes from each 16-bit unit, low byte first: 0x4241 gives 0x41, then 0x42. Reading
// ends at the first zero unit, and the caller owns the new array.
std::int32_t CTavoNet::ConvertBinaryByte2BinaryWide(const TCHAR* packed, TCHAR** wide, unsigned int* count) {
  if (count) *count = 0;
  if (!packed || !wide || !count) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertBinaryByte2BinaryWide"), [&] {
    size_t n = std::char_traits<TCHAR>::length(packed);
    TCHAR* out = new TCHAR[4 * n + 1]();
    for (size_t i = 0; i < n; ++i) {
      out[2 * i] = TCHAR(packed[i] & 0xFF);
      out[2 * i + 1] = TCHAR(packed[i] >> 8);
    }
    *wide = out;
    *count = unsigned(2 * n);
    return KELV_OK;
  });
}

// Gives one element per digit and does not join pairs: "1F" gives 1 and 15 with a count of 2. A
// '0' digit becomes a zero element, so the array must be read by its count.
std::int32_t CTavoNet::ConvertHex2BinaryBuffer(const TCHAR* hex, TCHAR** out, int* count) {
  if (count) *count = 0;
  if (!hex || !out || !count) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertHex2BinaryBuffer"), [&] {
    size_t length = std::char_traits<TCHAR>::length(hex);
    TCHAR* buffer = new TCHAR[length + 1]();
    for (size_t i = 0; i < length; ++i) buffer[i] = TCHAR(HexValue(hex[i]));
    *out = buffer;
    *count = int(length);
    return KELV_OK;
  });
}

std::int32_t CTavoNet::ConvertHex2BinaryBuffer(const TCHAR* hex, BSTR* out) {
  if (!hex || !out) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertHex2BinaryBuffer"), [&] {
    size_t length = std::char_traits<TCHAR>::length(hex);
    std::u16string converted(length, u'\0');
    for (size_t i = 0; i < length; ++i) converted[i] = TCHAR(HexValue(hex[i]));
    *out = platform::SysAllocStringLen(converted.data(), UINT(length));
    return *out ? KELV_OK : KELV_FAILED;
  });
}

}  // namespace nsKelvUtilities

// Byte-order marks, the display names of encodings and the library's own UTF-8.
#include <cstring>
#include <map>

#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"

namespace nsKelvUtilities {

namespace {
// Relies on adjacent literals being joined, so op must be a u"" literal.
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op

size_t Length(const TCHAR* text) { return std::char_traits<TCHAR>::length(text); }

// A new buffer of `room` + 1 characters holding `text` from `skip` on.
template <typename Char>
Char* CopyFrom(const Char* text, size_t skip, size_t room) {
  // Counts the whole text, mark included, so skip must not exceed it or length - skip would wrap
  // around. Callers pass a nonzero skip only after finding a mark of that length. For a three-byte
  // mark followed by "ab", length is 5, skip is 3 and two characters are copied.
  size_t length = std::char_traits<Char>::length(text);
  Char* out = new Char[room + 1]();
  std::memcpy(out, text + skip, (length - skip) * sizeof(Char));
  return out;
}
}  // namespace

char* CUtilities::Add_UTF8_BOM(const char* text) {
  // The result is a new array the caller must free. An existing mark is not looked for, so a
  // second call puts a second mark in front.
  if (!text) return nullptr;
  char* out = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Add_UTF8_BOM"), [&] {
    size_t length = std::strlen(text);
    // Three bytes for the mark, one for the terminator and one spare: "ab" gets 7 bytes, EF BB BF
    // 61 62 00 00.
    out = new char[length + 5]();
    std::memcpy(out, "\xEF\xBB\xBF", 3);
    std::memcpy(out + 3, text, length);
    return 0;
  });
  return out;
}

namespace {
TCHAR* AddMark(const TCHAR* text, TCHAR mark) {
  size_t length = Length(text);
  // One place for the mark and three zeros after the text, the first of which ends it. For u"ab"
  // that is 6 characters.
  TCHAR* out = new TCHAR[length + 4]();
  out[0] = mark;
  std::memcpy(out + 1, text, length * sizeof(TCHAR));
  return out;
}
}  // namespace

TCHAR* CUtilities::Add_UTF16_BOM_LE(const TCHAR* text) {
  if (!text) return nullptr;
  TCHAR* out = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Add_UTF16_BOM_LE"), [&] {
    // The mark is written as one 16-bit unit, which a little-endian machine stores as the bytes FF
    // FE.
    out = AddMark(text, 0xFEFF);
    return 0;
  });
  return out;
}

TCHAR* CUtilities::Add_UTF16_BOM_BE(const TCHAR* text) {
  if (!text) return nullptr;
  TCHAR* out = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Add_UTF16_BOM_BE"), [&] {
    // This unit is stored as the bytes FE FF on a little-endian machine. The characters after it
    // are copied unchanged; no bytes are swapped.
    out = AddMark(text, 0xFFFE);
    return 0;
  });
  return out;
}

// The tests read no byte past the terminator: each compares byte by byte and stops
// at the first that differs (a terminator never matches a mark byte).
std::int32_t CUtilities::Check_UTF8_BOM(const char* text) {
  if (!text) return -1;
  // Plain char may be signed, in which case 0xEF would read as a negative number and not equal the
  // mark byte; hence the unsigned view.
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  return (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
}

std::int32_t CUtilities::Check_UTF8_BOM(const TCHAR* text) {
  if (!text) return -1;
  // Binary wide text carrying UTF-8 bytes, or UTF-16 text whose mark was read as UTF-8.
  if (text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) return 3;
  return 0;
}

std::int32_t CUtilities::Check_UTF16_BOM(const char* text) {
  // The results are 1 for the bytes FF FE, 2 for FE FF, 0 for no mark and -1 for null. The Remove
  // functions compare against these numbers, so they must stay in step.
  if (!text) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  if (b[0] == 0xFF && b[1] == 0xFE) return 1;
  if (b[0] == 0xFE && b[1] == 0xFF) return 2;
  return 0;
}

std::int32_t CUtilities::Check_UTF16_BOM(const TCHAR* text) {
  if (!text) return -1;
  // Here the mark is a single unit in native order, so 1 means the text already reads correctly
  // and 2 means its mark is byte-swapped.
  if (text[0] == 0xFEFF) return 1;
  if (text[0] == 0xFFFE) return 2;
  return 0;
}

std::int32_t CUtilities::Check_BOM(const char* text) {
  if (!text) return -1;
  // Merges both tests into one code: 3 for UTF-8, 1 or 2 for UTF-16, 0 for none. The order does
  // not affect the answer, since a UTF-8 mark starts with EF and the UTF-16 marks with FF or FE.
  std::int32_t mark = Check_UTF8_BOM(text);
  return mark == 3 ? 3 : Check_UTF16_BOM(text);
}

std::int32_t CUtilities::Check_BOM(const TCHAR* text) {
  if (!text) return -1;
  std::int32_t mark = Check_UTF8_BOM(text);
  return mark == 3 ? 3 : Check_UTF16_BOM(text);
}

char* CUtilities::Remove_UTF8_BOM(const char* text) {
  if (!text) return nullptr;
  size_t length = std::strlen(text);
  // A copy is made even when there is no mark, so the caller always has a separate buffer to free
  // and the input stays untouched.
  return CopyFrom(text, Check_UTF8_BOM(text) == 3 ? 3 : 0, length + 1);
}

TCHAR* CUtilities::Remove_UTF8_BOM(const TCHAR* text) {
  if (!text) return nullptr;
  return CopyFrom(text, Check_UTF8_BOM(text) == 3 ? 3 : 0, Length(text) + 1);
}

char* CUtilities::Remove_UTF16_BOM_LE(const char* text) {
  if (!text) return nullptr;
  // In byte text the mark takes two chars, so two are skipped; the TCHAR form skips one unit.
  return CopyFrom(text, Check_UTF16_BOM(text) == 1 ? 2 : 0, std::strlen(text) + 1);
}

char* CUtilities::Remove_UTF16_BOM_BE(const char* text) {
  if (!text) return nullptr;
  return CopyFrom(text, Check_UTF16_BOM(text) == 2 ? 2 : 0, std::strlen(text) + 1);
}

char* CUtilities::Remove_UTF16_BOM(const char* text) {
  char* first = Remove_UTF16_BOM_LE(text);
  // The second step works on the output of the first, so FF FE followed by FE FF loses both marks.
  // The intermediate copy can be freed only after this call has read it. Null text gives null
  // first and then null here.
  char* second = first ? Remove_UTF16_BOM_BE(first) : nullptr;
  FreeBuffer(&first);
  return second;
}

char* CUtilities::Remove_BOM(const char* text) {
  char* first = Remove_UTF8_BOM(text);
  // The UTF-8 mark goes first and the UTF-16 marks are looked for in what remains: EF BB BF FF FE
  // 61 ends as "a".
  char* second = first ? Remove_UTF16_BOM(first) : nullptr;
  FreeBuffer(&first);
  return second;
}

TCHAR* CUtilities::Remove_UTF16_BOM_LE(const TCHAR* text) {
  if (!text) return nullptr;
  // Empty text is fine here: its first unit is the terminator, which is not a mark, so nothing is
  // skipped.
  return CopyFrom(text, text[0] == 0xFEFF ? 1 : 0, Length(text) + 1);
}

TCHAR* CUtilities::Remove_UTF16_BOM_BE(const TCHAR* text) {
  if (!text) return nullptr;
  return CopyFrom(text, text[0] == 0xFFFE ? 1 : 0, Length(text) + 1);
}

TCHAR* CUtilities::Remove_UTF16_BOM(const TCHAR* text) {
  TCHAR* first = Remove_UTF16_BOM_LE(text);
  TCHAR* second = first ? Remove_UTF16_BOM_BE(first) : nullptr;
  FreeBuffer(&first);
  return second;
}

TCHAR* CUtilities::Remove_BOM(const TCHAR* text) {
  TCHAR* first = Remove_UTF8_BOM(text);
  TCHAR* second = first ? Remove_UTF16_BOM(first) : nullptr;
  FreeBuffer(&first);
  return second;
}

const TCHAR* CUtilities::GetEncodingName(std::int32_t codePage) {
  // Built once, on the first call. The values are string literals, so the returned pointer stays
  // valid for the whole run and must not be freed.
  static const std::map<std::int32_t, const TCHAR*> names = {
      {0, u"ACP"},
      {1, u"OEMCP"},
      {2, u"MACCP"},
      {3, u"THREAD_ACP"},
      {42, u"SYMBOL"},
      {437, u"OEM United States (437)"},
      {720, u"OEM Arabic (720)"},
      {737, u"OEM Greek (737)"},
      {775, u"OEM Baltic (775)"},
      {850, u"OEM Multilingual Latin I (850)"},
      {852, u"OEM Latin II (852)"},
      {855, u"OEM Cyrillic (855)"},
      {857, u"OEM Turkish (857)"},
      {858, u"OEM Multilingual latin I + Euro (858)"},
      {860, u"OEM Portuguese (860)"},
      {861, u"OEM Icelandic (861)"},
      {862, u"OEM Hebrew (862)"},
      {863, u"OEM French (863)"},
      {864, u"OEM Arabic (864)"},
      {865, u"OEM Nordic (865)"},
      {866, u"OEM Russian (866)"},
      {874, u"ANSI/OEM Thai (874)"},
      {932, u"ANSI/OEM Japanese Shift-JLS (932)"},
      {936, u"ANSI/OEM Simplified Chinese GBK (936)"},
      {949, u"ANSI/OEM Korean (Unified Hangul Code) (949)"},
      {950, u"ANSI/OEM Traditional Chinese Big5 (950)"},
      {1004, u"WINANSI (1004)"},
      {1200, u"UTF-16 LE (1200)"},
      {1201, u"UTF-16 BE (1201)"},
      {1250, u"ANSI Central European (1250)"},
      {1251, u"ANSI Cyrillic (1251)"},
      {1252, u"ANSI Latin I (1252)"},
      {1253, u"ANSI Greek (1253)"},
      {1254, u"ANSI Turkish (1254)"},
      {1255, u"ANSI Hebrew (1255)"},
      {1256, u"ANSI Arabic (1256)"},
      {1257, u"ANSI Baltic (1257)"},
      {1258, u"ANSI/OEM Vietnamese (1258)"},
      {12000, u"UTF-32 LE (12000)"},
      {12001, u"UTF-32 BE (12001)"},
      {20866, u"Russian (KOI8-R) (20866)"},
      {20936, u"Simplified Chinese (GB2312) (20936)"},
      {21866, u"Ukrainian  (KOI8-U) (21866)"},
      {28591, u"ISO Latin 1 (8859_1) (28591)"},
      {28592, u"ISO Latin 2 (8859_2) (28592)"},
      {28593, u"ISO Latin 3 (8859_3) (28593)"},
      {28594, u"ISO Baltic (8859_4) (28594)"},
      {28595, u"ISO Cyrillic (8859_5) (28595)"},
      {28596, u"ISO Arabaic (8859_6) (28596)"},
      {28598, u"ISO Hebrew (8859_8) (28598)"},
      {28599, u"ISO Turkish (8859_9) (28599)"},
      {28605, u"ISO Latin 9 (8859_15) (28605)"},
      {54936, u"GB18030 Simplified Chinese (4 byte) (54936)"},
      {65000, u"UTF7"},
      {65001, u"UTF8"},
      {99999, u"RAW_MODE"},
      {-999, u"UNDEFINED"},
      {-3, u"UTF8"},
      {-2, u"UNICODE"},
      {-1, u"CODEPAGE"},
  };
  auto it = names.find(codePage);
  // Unknown numbers get the same text as -999, so the name alone does not show whether a code page
  // is listed. The result is not null in either case.
  return it == names.end() ? u"UNDEFINED" : it->second;
}

namespace {
template <typename Value>
void EncodeOne(Value v, std::vector<std::uint8_t>& out) {
  // The value is written in as few bytes as its size allows. 0xE9 gives C3 A9, 0x20AC gives E2 82
  // AC and 0x1F600 gives F0 9F 98 80. A 16-bit surrogate is encoded by itself, without pairing.
  // Values from 0x80000000 up match no branch and add nothing.
  std::uint32_t u = std::uint32_t(v);
  // Each continuation byte carries six bits under the prefix 10, so the shifts go down in steps of
  // six and the calls must run from high to low.
  auto tail = [&](int shift) { out.push_back(std::uint8_t(0x80 + ((u >> shift) & 0x3F))); };
  if (u < 0x80) {
    out.push_back(std::uint8_t(u));
  } else if (u < 0x800) {
    out.push_back(std::uint8_t(0xC0 + (u >> 6)));
    tail(0);
  } else if (u < 0x10000) {
    out.push_back(std::uint8_t(0xE0 + (u >> 12)));
    tail(6), tail(0);
  } else if (u < 0x200000) {
    out.push_back(std::uint8_t(0xF0 + (u >> 18)));
    tail(12), tail(6), tail(0);
  } else if (u < 0x4000000) {
    // Five and six byte forms lie beyond the Unicode limit of 0x10FFFF; they let this encoder
    // carry values of up to 31 bits.
    out.push_back(std::uint8_t(0xF8 + (u >> 24)));
    tail(18), tail(12), tail(6), tail(0);
  } else if (u < 0x80000000u) {
    // At most one bit is left after the shift, so the lead byte is FC or FD.
    out.push_back(std::uint8_t(0xFC + (u >> 30)));
    tail(24), tail(18), tail(12), tail(6), tail(0);
  }
}

// The value of the sequence at `i` and its length in bytes. A sequence the input
// ends inside stops decoding (length 0); a stray continuation byte is skipped.
struct Sequence {
  std::uint32_t value = 0;
  size_t length = 0;
  bool skip = false;
};

Sequence DecodeOne(const std::vector<std::uint8_t>& in, size_t i, bool sixBytes) {
  std::uint8_t lead = in[i];
  size_t length;
  std::uint32_t value;
  if (lead < 0x80) return {lead, 1, false};
  // Length 1 with skip set makes the caller step over this one byte without storing a value, so it
  // still moves forward.
  if (lead < 0xC0) return {0, 1, true};
  if (lead < 0xE0) {
    // The mask keeps the payload bits of the lead byte, and each longer form has one bit fewer.
    length = 2, value = lead & 0x1Fu;
  } else if (!sixBytes || lead < 0xF0) {
    // With sixBytes off, leads from 0xF0 up are also read as three bytes. Four bits from the lead
    // and twice six from the tail make 16, so the value fits the 16-bit output of that mode.
    length = 3, value = lead & 0x0Fu;
  } else if (lead < 0xF8) {
    length = 4, value = lead & 0x07u;
  } else if (lead < 0xFC) {
    length = 5, value = lead & 0x03u;
  } else {
    length = 6, value = lead & 0x01u;
  }
  // Must come before the loop below, which reads in[i + k] without a bounds check. The subtraction
  // cannot wrap because i is below the size.
  if (in.size() - i < length) return {0, 0, false};
  // For E2 82 AC the value goes from 2 to 0x82 and then to 0x20AC.
  for (size_t k = 1; k < length; ++k) value = (value << 6) | (in[i + k] & 0x3Fu);
  return {value, length, false};
}

template <typename Unit>
void DecodeAll(const std::vector<std::uint8_t>& in, std::vector<Unit>& out, bool sixBytes) {
  for (size_t i = 0; i < in.size();) {
    Sequence s = DecodeOne(in, i, sixBytes);
    // Length 0 would never advance i, so the loop has to end here. Values decoded before the
    // cut-off sequence stay in out.
    if (s.length == 0) break;
    if (!s.skip) out.push_back(Unit(s.value));
    i += s.length;
  }
}
}  // namespace

std::int32_t CUtilities::UTF8Encode2BytesUnicode(std::vector<std::uint16_t> input, std::vector<std::uint8_t>& out) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"UTF8Encode2BytesUnicode"), [&] {
    // Bytes are appended; out is not cleared, so the results of several calls can be gathered in
    // one vector.
    for (std::uint16_t v : input) EncodeOne(v, out);
    return 0;
  });
  return 0;
}

std::int32_t CUtilities::UTF8Encode4BytesUnicode(std::vector<std::uint32_t> input, std::vector<std::uint8_t>& out) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"UTF8Encode4BytesUnicode"), [&] {
    for (std::uint32_t v : input) EncodeOne(v, out);
    return 0;
  });
  return 0;
}

std::int32_t CUtilities::UTF8Decode2BytesUnicode(std::vector<std::uint8_t> input, std::vector<std::uint16_t>& out) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"UTF8Decode2BytesUnicode"), [&] {
    // False limits sequences to three bytes, which matches what EncodeOne writes for 16-bit
    // values.
    DecodeAll(input, out, false);
    return 0;
  });
  return 0;
}

std::int32_t CUtilities::UTF8Decode4BytesUnicode(std::vector<std::uint8_t> input, std::vector<std::uint32_t>& out) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"UTF8Decode4BytesUnicode"), [&] {
    // True accepts the longer forms, so this reverses UTF8Encode4BytesUnicode for values below
    // 0x80000000. Values are added after what out already holds.
    DecodeAll(input, out, true);
    return 0;
  });
  return 0;
}

}  // namespace nsKelvUtilities

// Numeric tests and conversions, the device's IPv4 form and readable escapes.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"
#include "platform/text.h"

namespace nsKelvUtilities {

namespace {
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op

// Digits as the C locale classifies them.
bool IsDigitC(char32_t c) { return c >= U'0' && c <= U'9'; }

// One leading minus is allowed, then each character must satisfy isDigit: "-12" passes, while
// "+12" and "1.5" do not.
template <typename Char, typename IsDigit>
bool NumericText(const Char* text, size_t length, IsDigit isDigit) {
  if (!text || length == 0) return false;
  size_t i = text[0] == Char('-') ? 1 : 0;
  for (; i < length; ++i)
    if (!isDigit(text[i])) return false;
  return true;
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '\x01');  // non-ASCII ends a number
  return out;
}
}  // namespace

// The answer leaves the lambda through the captured result; the 0 it returns is only the status
// for KelvLockedOperation. Null and empty text are turned away before the lock is taken.
bool CUtilities::IsNumeric(const char* text, const std::locale& locale) {
  if (!text || !*text) return false;
  bool result = true;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"IsNumeric"), [&] {
    // Going through std::uint8_t gives a byte such as 0xE9 the code 0xE9 and not a negative value,
    // before the locale's wide character rules judge it.
    result = NumericText(text, std::strlen(text),
                         [&](char c) { return std::isdigit(wchar_t(std::uint8_t(c)), locale); });
    return 0;
  });
  return result;
}

bool CUtilities::IsNumeric(const TCHAR* text, const std::locale& locale) {
  if (!text || !*text) return false;
  bool result = true;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"IsNumeric"), [&] {
    result = NumericText(text, std::char_traits<TCHAR>::length(text),
                         [&](TCHAR c) { return std::isdigit(wchar_t(c), locale); });
    return 0;
  });
  return result;
}

bool CUtilities::IsNumeric(const char* text) {
  if (!text || !*text) return false;
  bool result = true;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"IsNumeric"), [&] {
    result = NumericText(text, std::strlen(text), [](char c) { return IsDigitC(std::uint8_t(c)); });
    return 0;
  });
  return result;
}

// Accepts only the digits 0 to 9 whatever the locale, so digits of other scripts fail. Decimal2Hex
// relies on this test before it reads a number.
bool CUtilities::IsNumericChars(const TCHAR* text) {
  if (!text || !*text) return false;
  bool result = true;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"IsNumericChars"), [&] {
    result = NumericText(text, std::char_traits<TCHAR>::length(text), [](TCHAR c) { return IsDigitC(c); });
    return 0;
  });
  return result;
}

// The string overloads pass c_str(), so the test ends at the first zero character even if the
// string is longer.
bool CUtilities::IsNumeric(const std::string& text) { return IsNumeric(text.c_str()); }
bool CUtilities::IsNumeric(const std::string& text, const std::locale& locale) {
  return IsNumeric(text.c_str(), locale);
}
bool CUtilities::IsNumericString(const std::u16string& text) { return IsNumericChars(text.c_str()); }
bool CUtilities::IsNumeric(const std::u16string& text, const std::locale& locale) {
  return IsNumeric(text.c_str(), locale);
}

// Goes through the full length of the string, embedded zeros included. Empty text counts as ASCII.
bool CUtilities::IsText7BitAscii(const std::u16string& text) {
  bool result = true;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"IsText7BitAscii"), [&] {
    for (char16_t c : text)
      if (c >= 128) result = false;
    return 0;
  });
  return result;
}

namespace {
// strtoul with a 32-bit unsigned long: a magnitude beyond 32 bits gives the largest
// value, a "-" negates modulo 2^32.
std::uint32_t ToUnsigned32(const std::string& text, int base) {
  const char* p = text.c_str();
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // The sign is taken off by hand so that the range check sees the bare magnitude and the negation
  // happens in 32 bits, not in the 64 bits of strtoull.
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
  // otherwise be taken for an overflow of this number.
  errno = 0;
  unsigned long long magnitude = std::strtoull(p, nullptr, base);
  // Digits follow the sign at once: a second sign or white space after it reads nothing.
  if (*p == '-' || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r')) magnitude = 0;
  // Runs before the sign is applied, so "4294967296" and "-4294967296" both give 0xFFFFFFFF.
  if (errno == ERANGE || magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  std::uint32_t value = std::uint32_t(magnitude);
  // "-5" gives 0 - 5 modulo 2^32, which is 4294967291.
  return negative ? std::uint32_t(0u - value) : value;
}
}  // namespace

// Text that is not numeric still returns 0, with hex left empty, so a caller has to look at hex as
// well as at the result.
std::int32_t CUtilities::Decimal2Hex(const std::u16string& decimal, std::uint8_t width, std::u16string& hex) {
  hex.clear();
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Decimal2Hex"), [&] {
    // IsNumericChars enters the same critical section again, so the lock must let its holding
    // thread in a second time.
    if (!IsNumericChars(decimal.c_str())) return 0;
    std::uint32_t value = ToUnsigned32(Narrow(decimal), 10);
    // The inner call builds the format string: width 4 gives "%04X", and "255" then becomes
    // "00FF". The width is a minimum, so a longer number is not cut. A width of 0 means no
    // padding.
    hex = width == 0 ? Format(u"%X", value)
                     : Format(Format(u"%s0%ldX", u"%", std::int32_t(width)).c_str(), value);
    return 0;
  });
}

// The digits are not checked beforehand. Reading stops at the first character that is not
// hexadecimal, so "1FZ" gives 31 and "XYZ" gives 0, both with result 0. Only empty text is
// reported.
std::int32_t CUtilities::Hex2Decimal(const std::u16string& hex, std::uint32_t& value) {
  if (hex.empty()) {
    value = 0;
    return KELV_EMPTY_TEXT;
  }
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Hex2Decimal"), [&] {
    value = ToUnsigned32(Narrow(hex), 16);
    return 0;
  });
}

std::int32_t CUtilities::Hex2Decimal(const std::u16string& hex, const std::locale&, std::uint32_t& value) {
  return Hex2Decimal(hex, value);
}

std::int32_t CUtilities::Double2Long(double value, bool rounding) {
  double v = rounding ? value + 0.5 : value;
  // NaN has to be caught here: it compares false with both limits below and would reach the
  // integer cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  v = std::trunc(v);
  // Casting a double outside the 32-bit range is undefined, so the value is held at the limits
  // first: 3e9 gives 2147483647.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return std::int32_t(v);
}

// Returns 0 even when the value was held at a limit or was NaN, so the caller cannot learn this
// from the result.
std::int32_t CUtilities::Double2Long(double value, bool rounding, std::int32_t& out) {
  out = Double2Long(value, rounding);
  return 0;
}

namespace {
// The pieces of a split, freed when the conversion ends, also by an exception.
template <typename Char>
struct SplitPieces {
  CUtilities& utilities;
  std::deque<Char*> list;
  ~SplitPieces() {
    for (Char*& p : list) utilities.FreeBuffer(&p);
  }
};

template <typename Char>
std::int32_t ConvertAddress(CUtilities& u, std::basic_string<Char>& address, bool toDevice) {
  SplitPieces<Char> split{u, {}};
  std::deque<Char*>& pieces = split.list;
  std::int32_t result = u.Split(address.c_str(), Char('.'), pieces);
  std::basic_string<Char> converted;
  if (result == 0 && pieces.size() != 4) result = KELV_INVALID_ARGUMENT;
  for (size_t i = 0; result == 0 && i < pieces.size(); ++i) {
    std::basic_string<Char> piece(pieces[i]);
    // Each part must have one to three characters. The classic locale keeps the digit test
    // independent of the global locale.
    if (piece.empty() || piece.size() > 3 || !u.IsNumeric(piece.c_str(), std::locale::classic())) {
      result = KELV_INVALID_ARGUMENT;
      break;
    }
    std::int32_t number = 0;
    // Chosen at compile time, because the two conversion methods take different character types
    // and the branch not taken would not compile. Base 10 is given outright so that a padded "010"
    // is read as 10, not as octal 8.
    if constexpr (sizeof(Char) == 1) {
      u.String2Long(piece.c_str(), number, 10);
    } else {
      u.Wstring2Long(piece.c_str(), number, 10);
    }
    // The precision of 3 pads with zeros, so 5 becomes "005"; plain "%d" writes "5".
    std::string text = toDevice ? platform::format("%.03d", number) : platform::format("%d", number);
    if (i < 3) text += '.';
    converted.append(text.begin(), text.end());
  }
  // The address is written only here, after the loop, so address.c_str() stays valid while its
  // pieces are being made.
  address = result == 0 ? converted : std::basic_string<Char>();
  return result;
}

// An address conversion under the utilities' lock: on every failure, an exception
// included, the address is left empty, never half converted.
template <typename Char>
std::int32_t ConvertAddressLocked(CUtilities& u, CKelvCriticalSection& lock, CDebugLogger* logger,
                                  const TCHAR* name, std::basic_string<Char>& address, bool toDevice) {
  // An empty address counts as success and stays empty, so it never reaches the check for four
  // parts.
  if (address.empty()) return 0;
  std::int32_t result =
      KelvLockedOperation(lock, logger, name, [&] { return ConvertAddress(u, address, toDevice); });
  // ConvertAddress empties the address for its own errors; this line covers an exception that left
  // it before its last assignment.
  if (result != 0) address.clear();
  return result;
}
}  // namespace

std::int32_t CUtilities::Orv2NormIPv4Address(std::string& address) {
  return ConvertAddressLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Orv2NormIPv4Address"), address,
                              false);
}
std::int32_t CUtilities::Orv2NormIPv4Address(std::u16string& address) {
  return ConvertAddressLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Orv2NormIPv4Address"), address,
                              false);
}
std::int32_t CUtilities::Norm2OrvIPv4Address(std::string& address) {
  return ConvertAddressLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Norm2OrvIPv4Address"), address,
                              true);
}
std::int32_t CUtilities::Norm2OrvIPv4Address(std::u16string& address) {
  return ConvertAddressLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Norm2OrvIPv4Address"), address,
                              true);
}

namespace {
// Indexed directly by character code, so the order of the entries must not change. The longest
// tokens have five characters.
const char* const kControlTokens[32] = {"<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
                                        "<BS>",  "<HT>",  "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
                                        "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
                                        "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
// Must hold the longest token and its terminator, six characters at present. The check in
// PutLocked demands the same seven from its callers, so a longer token means changing both.
constexpr std::int32_t kTokenRoom = 7;

// The token of a character, or null when it stands for itself.
const char* TokenOf(char32_t c) {
  if (c < 32) return kControlTokens[c];
  if (c == 127) return "<DEL>";
  // A space is made visible as well, so that leading, trailing and repeated blanks can be counted
  // in the output.
  if (c == 32) return "< >";
  return nullptr;
}

template <typename Char>
void Put(char32_t c, Char* out) {
  if (const char* token = TokenOf(c)) {
    size_t i = 0;
    for (; token[i]; ++i) out[i] = Char(token[i]);
    out[i] = 0;
  } else {
    out[0] = Char(c);
  }
}

// ConvertNonPrintableChars: `c` as its token (or itself) into `out`, which has
// `room` characters, under the utilities' lock.
template <typename Char>
std::int32_t PutLocked(CKelvCriticalSection& lock, CDebugLogger* logger, char32_t c, Char* out, std::int32_t room) {
  if (!out) return KELV_NULL_ARGUMENT;
  // The room is demanded whatever the character is, so success does not depend on whether it needs
  // a token.
  if (room <= 6) return KELV_NOT_SUPPORTED;
  return KelvLockedOperation(lock, logger, KELV_NAME(u"ConvertNonPrintableChars"), [&] {
    Put(c, out);
    return 0;
  });
}

}  // namespace

// The cast to std::uint8_t matters where char is signed: without it byte 0xE9 would turn into a
// huge char32_t.
std::int32_t CUtilities::ConvertNonPrintableChars(char ch, char* out, std::int32_t room) {
  return PutLocked(*m_pCriticalSection, m_pLogger, char32_t(std::uint8_t(ch)), out, room);
}

std::int32_t CUtilities::ConvertNonPrintableChars(char ch, TCHAR* out, std::int32_t room) {
  return PutLocked(*m_pCriticalSection, m_pLogger, char32_t(std::uint8_t(ch)), out, room);
}

std::int32_t CUtilities::ConvertNonPrintableChars(TCHAR ch, TCHAR* out, std::int32_t room) {
  return PutLocked(*m_pCriticalSection, m_pLogger, char32_t(ch), out, room);
}

namespace {
// Works by length and not by terminator, so an embedded zero shows up as "<NUL>". The text "a b"
// followed by a tab becomes "a< >b<HT>".
template <typename Char, typename In>
void AppendAll(const In* data, size_t length, std::basic_string<Char>& out) {
  for (size_t i = 0; i < length; ++i) {
    char32_t c = sizeof(In) == 1 ? char32_t(std::uint8_t(data[i])) : char32_t(data[i]);
    // Zeroed afresh for each character, because Put writes no terminator after a plain character
    // and append reads up to the first zero.
    Char room[kTokenRoom] = {};
    Put(c, room);
    out.append(room);
  }
}

template <typename Char>
void AppendMark(std::int32_t mark, std::basic_string<Char>& out) {
  // Any mark other than 3 or 1 is named as big-endian, so callers must come here only with 1, 2 or
  // 3. Both do, by testing skip first.
  const char* name = mark == 3 ? "<BOM_UTF8>" : mark == 1 ? "<BOM_UTF16_LE>" : "<BOM_UTF16_BE>";
  for (const char* p = name; *p; ++p) out.push_back(Char(*p));
}

// ConvertNonPrintableString of `length` units (none when not positive) under the
// utilities' lock.
template <typename In, typename Char>
std::int32_t AppendLocked(CKelvCriticalSection& lock, CDebugLogger* logger, const In* data, std::int32_t length,
                          std::basic_string<Char>& out) {
  if (!data) return KELV_NULL_ARGUMENT;
  out.clear();
  return KelvLockedOperation(lock, logger, KELV_NAME(u"ConvertNonPrintableString"), [&] {
    // A length of zero or less gives empty output and success; the test also keeps a negative
    // length from becoming a huge size_t.
    if (length > 0) AppendAll(data, size_t(length), out);
    return 0;
  });
}

// An 8-bit text with its byte order mark `mark` (Check_BOM) shown by name.
template <typename Char>
void AppendMarkedText(const char* text, std::int32_t mark, std::basic_string<Char>& out) {
  // Counted in bytes: three for the UTF-8 mark, two for a UTF-16 mark. The bytes EF BB BF 41
  // therefore come out as "<BOM_UTF8>A".
  size_t skip = mark == 3 ? 3 : (mark == 1 || mark == 2) ? 2 : 0;
  if (skip) AppendMark(mark, out);
  AppendAll(text + skip, std::strlen(text) - skip, out);
}
}  // namespace

std::int32_t CUtilities::ConvertNonPrintableString(const char* text, std::string& out) {
  if (!text) return KELV_NULL_ARGUMENT;
  out.clear();
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertNonPrintableString"), [&] {
    AppendMarkedText(text, Check_BOM(text), out);
    return 0;
  });
}

std::int32_t CUtilities::ConvertNonPrintableString(const char* text, std::u16string& out) {
  if (!text) return KELV_NULL_ARGUMENT;
  out.clear();
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertNonPrintableString"), [&] {
    AppendMarkedText(text, Check_BOM(text), out);
    return 0;
  });
}

// With an explicit length no byte order mark is looked for, so the bytes of a mark are passed
// through like other characters.
std::int32_t CUtilities::ConvertNonPrintableString(const char* data, std::int32_t length, std::string& out) {
  return AppendLocked(*m_pCriticalSection, m_pLogger, data, length, out);
}

std::int32_t CUtilities::ConvertNonPrintableString(const TCHAR* data, std::int32_t length, std::u16string& out) {
  return AppendLocked(*m_pCriticalSection, m_pLogger, data, length, out);
}

// The unit is the size of one character in bytes, and length counts units, not bytes: four bytes
// of wide data need length 2.
std::int32_t CUtilities::ConvertNonPrintableString(const void* data, std::int32_t length, std::int32_t unit,
                                                   std::u16string& out) {
  if (!data) return KELV_NULL_ARGUMENT;
  out.clear();
  if (unit == 2) return ConvertNonPrintableString(static_cast<const TCHAR*>(data), length, out);
  // Any other unit size gives empty output and result 0, not an error.
  if (unit != 1) return 0;
  return AppendLocked(*m_pCriticalSection, m_pLogger, static_cast<const char*>(data), length, out);
}

std::int32_t CUtilities::ConvertNonPrintableString(const TCHAR* text, std::u16string& out) {
  if (!text) return KELV_NULL_ARGUMENT;
  out.clear();
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertNonPrintableString"), [&] {
    // Here skip and length count 16-bit units, so a UTF-16 mark takes one unit and not the two
    // bytes it takes in 8-bit text.
    size_t length = std::char_traits<TCHAR>::length(text);
    size_t skip = 0;
    std::int32_t mark = Check_BOM(text);
    if (mark == 3) skip = 3;  // the mark's three bytes as binary wide text
    else if (mark == 1 || mark == 2) skip = 1;
    if (skip) AppendMark(mark, out);
    AppendAll(text + skip, length - skip, out);
    return 0;
  });
}

namespace {
struct Entity {
  const char* reference;
  const char* character;
};
// "&amp;" is read last and written first, so no text is converted twice.
const Entity kToText[] = {{"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
// If "&" came last here, "<" would first become "&lt;" and then "&amp;lt;". In the other table the
// reverse holds: reading "&amp;" first would turn "&amp;lt;" into "&lt;" and then into "<".
const Entity kToReference[] = {{"&amp;", "&"}, {"&gt;", ">"}, {"&lt;", "<"}, {"&quot;", "\""}, {"&apos;", "'"}};

// Copies character by character with no decoding, which is enough because the entity tables hold
// only ASCII.
template <typename Char>
std::basic_string<Char> Widen(const char* s) {
  return std::basic_string<Char>(s, s + std::strlen(s));
}

// Makes one pass over the whole text for each table row, with each pass working on the result of
// the one before. This is why the order of the rows matters.
template <typename Char>
std::int32_t Entities(CUtilities& u, std::basic_string<Char>& text, bool toText) {
  std::basic_string<Char> edited = text;
  for (const Entity& e : toText ? kToText : kToReference) {
    std::basic_string<Char> search = Widen<Char>(toText ? e.reference : e.character);
    std::basic_string<Char> replacement = Widen<Char>(toText ? e.character : e.reference);
    std::basic_string<Char> out;
    std::int32_t count = 0;
    std::int32_t result = u.ReplaceString(edited.c_str(), search.c_str(), replacement.c_str(), out, count);
    // Edits are made on a copy, so a failure in any pass leaves the caller's text as it was.
    if (result != 0) return result;
    if (count > 0) edited = out;
  }
  text = edited;
  return 0;
}
}  // namespace

// Passes true, so references are turned into characters: "a &lt; b" becomes "a < b". Go by this
// flag and not by the method's name.
std::int32_t CUtilities::ConvertText2XmlEntities(std::string& text) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertText2XmlEntities"),
                             [&] { return Entities(*this, text, true); });
}
std::int32_t CUtilities::ConvertText2XmlEntities(std::u16string& text) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertText2XmlEntities"),
                             [&] { return Entities(*this, text, true); });
}
// Passes false, so characters are turned into references: "a < b" becomes "a &lt; b". An "&" that
// already begins a reference is escaped too, so a second call changes the text again.
std::int32_t CUtilities::ConvertXmlEntities2Text(std::string& text) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertXmlEntities2Text"),
                             [&] { return Entities(*this, text, false); });
}
std::int32_t CUtilities::ConvertXmlEntities2Text(std::u16string& text) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ConvertXmlEntities2Text"),
                             [&] { return Entities(*this, text, false); });
}

}  // namespace nsKelvUtilities

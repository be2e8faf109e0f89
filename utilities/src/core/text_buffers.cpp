// Zero-filled text buffers, BSTRs, byte-for-byte narrow/wide conversions, the ANSI
// conversions of standard strings and text to numbers.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../text/codepage.h"
#include "kelv/core/utilities.h"
#include "kelv/kelv_format.h"
#include "kelv/kelv_operation.h"

namespace nsKelvUtilities {

namespace {
constexpr DWORD kCannotConvert = 42;  // the C run time's EILSEQ number
// The argument must be a string literal, because the two parts are joined by literal
// concatenation.
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op

size_t Length(const TCHAR* text) { return std::char_traits<TCHAR>::length(text); }

// Allocates count characters plus one, all zero, so whatever is written into the first count
// places stays terminated. Null means the size was refused or memory ran out; both are logged.
template <typename Char>
Char* NewZeroed(CDebugLogger* logger, const TCHAR* name, std::uint64_t count) {
  // The sum is done in 64 bits so that it cannot wrap for a 32-bit count. With two-byte characters
  // a count of 0x7FFFFFFE needs 0xFFFFFFFE bytes and passes, while 0x7FFFFFFF needs 0x100000000
  // and is refused.
  if ((count + 1) * sizeof(Char) > 0xFFFFFFFFull) {
    logger->Print(KELV_LEVEL_ERROR, name, u"Exception: Out of memory");
    return nullptr;
  }
  // The trailing parentheses zero the array, and nothrow turns a failed allocation into the null
  // tested next.
  Char* buffer = new (std::nothrow) Char[count + 1]();
  if (!buffer) logger->Print(KELV_LEVEL_ERROR, name, u"Exception: Out of memory");
  return buffer;
}

// The first character that is not a byte, or -1.
long FirstWide(const TCHAR* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] > 0xFF) return long(i);
  return -1;
}
}  // namespace

// The caller owns the result and releases it with FreeBuffer, which matches the new[] used here. A
// count of 0 still gives a buffer holding one terminator.
char* CUtilities::AllocateEmptyCharBuffer(std::uint32_t count) {
  const TCHAR* name = KELV_NAME(u"AllocateEmptyCharBuffer");
  char* buffer = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    buffer = NewZeroed<char>(m_pLogger, name, count);
    return 0;
  });
  return buffer;
}

// Makes room for a text of this length but copies nothing; an empty text gives null, unlike a
// count of 0.
char* CUtilities::AllocateEmptyCharBuffer(const std::string& text) {
  return text.empty() ? nullptr : AllocateEmptyCharBuffer(std::uint32_t(text.size()));
}

TCHAR* CUtilities::AllocateEmptyWcharBuffer(std::uint32_t count) {
  const TCHAR* name = KELV_NAME(u"AllocateEmptyWcharBuffer");
  TCHAR* buffer = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    buffer = NewZeroed<TCHAR>(m_pLogger, name, count);
    return 0;
  });
  return buffer;
}

TCHAR* CUtilities::AllocateEmptyWcharBuffer(const std::u16string& text) {
  return text.empty() ? nullptr : AllocateEmptyWcharBuffer(std::uint32_t(text.size()));
}

TCHAR* CUtilities::AllocateEmptyTcharBuffer(std::uint32_t count) { return AllocateEmptyWcharBuffer(count); }

TCHAR* CUtilities::AllocateEmptyTcharBuffer(const TCHAR* text) {
  return text ? AllocateEmptyWcharBuffer(std::uint32_t(Length(text))) : nullptr;
}

// Takes the address of the pointer so that it can be nulled after the release, which makes a
// second call on the same variable do nothing.
void CUtilities::FreeBuffer(char** buffer) {
  if (buffer && *buffer) {
    delete[] *buffer;
    *buffer = nullptr;
  }
}

void CUtilities::FreeBuffer(TCHAR** buffer) {
  if (buffer && *buffer) {
    delete[] *buffer;
    *buffer = nullptr;
  }
}

BSTR CUtilities::SysAllocString(const TCHAR* text) { return text ? platform::SysAllocString(text) : nullptr; }

// The conversion result is ignored on purpose of the buffer: bytes that Char2Wchar refuses still
// leave an empty wide text, so the BSTR is made from that and is not skipped.
BSTR CUtilities::SysAllocString(const char* text) {
  if (!text) return nullptr;
  TCHAR* wide = nullptr;
  Char2Wchar(text, &wide);
  BSTR result = wide ? platform::SysAllocString(wide) : nullptr;
  FreeBuffer(&wide);
  return result;
}

std::int32_t CUtilities::SysFreeString(BSTR* bstr) {
  if (bstr && *bstr) {
    platform::SysFreeString(*bstr);
    *bstr = nullptr;
  }
  return 0;
}

TCHAR* CUtilities::Bstr2Wchar(BSTR* bstr) {
  if (!bstr || !*bstr) return nullptr;
  TCHAR* out = AllocateEmptyWcharBuffer(platform::SysStringLen(*bstr));
  // Copies by stored length, so zeros inside the BSTR survive. The mask drops an odd last byte: 7
  // bytes count as 3 characters, and just 6 bytes are copied.
  if (out) std::memcpy(out, *bstr, platform::SysStringByteLen(*bstr) & ~1u);
  return out;
}

std::int32_t CUtilities::Bstr2Wchar(BSTR* bstr, TCHAR** out, std::int32_t codePage) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  // A missing BSTR is an error in this form, whereas the form without a code page answers 0 for
  // it.
  if (!bstr || !*bstr) return KELV_NULL_ARGUMENT;
  // UTF-16 needs no conversion, so this case is a plain copy; other code pages go through
  // CP_2_UTF16.
  if (codePage == KELV_CP_UTF16_LE) {
    *out = Bstr2Wchar(bstr);
    return 0;
  }
  return CP_2_UTF16(bstr, out, codePage, 0);  // 65001 included: binary wide text read as UTF-8
}

std::int32_t CUtilities::Bstr2Wchar(BSTR* bstr, TCHAR** out) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!bstr || !*bstr) return 0;
  return Bstr2Wchar(bstr, out, 0);
}

std::int32_t CUtilities::Bstr2Char(BSTR* bstr, char** out, std::int32_t codePage) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!bstr || !*bstr) return 0;
  return UTF16_2_CP(bstr, out, codePage, 0);
}

std::int32_t CUtilities::Bstr2Char(BSTR* bstr, char** out) { return Bstr2Char(bstr, out, 0); }

std::u16string CUtilities::Bstr2Wstring(BSTR* bstr) {
  if (!bstr || !*bstr) return {};
  TCHAR* copy = Bstr2Wchar(bstr);
  // Built from a pointer, so the string ends at the first zero even if the BSTR goes on after it.
  std::u16string result = copy ? std::u16string(copy) : std::u16string();
  FreeBuffer(&copy);
  return result;
}

// On success and on a refused byte sequence alike, out holds a buffer the caller must free; a
// result other than 0 does not mean that out is null.
std::int32_t CUtilities::Char2Wchar(const char* text, TCHAR** out) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"Char2Wchar");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    const std::optional<std::u16string> wide = KelvMultiByteToWide(text);
    if (!wide) {
      // The run time refused a byte sequence: an empty text in a buffer of the
      // caller's, and the run time's error number. The text is shown byte by byte.
      const size_t length = std::strlen(text);
      std::u16string shown(length, u'\0');
      // The unsigned step stops sign extension: byte 0xE9 is shown as 0x00E9, not 0xFFE9 where
      // char is signed.
      for (size_t i = 0; i < length; ++i) shown[i] = TCHAR(std::uint8_t(text[i]));
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Could not convert text from char to wide char: >%s<, Error >%ld<",
                       shown.c_str(), std::int32_t(kCannotConvert));
      *out = NewZeroed<TCHAR>(m_pLogger, name, length + 1);
      return *out ? std::int32_t(kCannotConvert) : KELV_EXCEPTION;
    }
    *out = NewZeroed<TCHAR>(m_pLogger, name, wide->size() + 1);
    if (!*out) return KELV_EXCEPTION;
    // The buffer was asked for with one extra place and NewZeroed adds another, so "abc" sits in 5
    // characters, the last two zero.
    std::memcpy(*out, wide->data(), wide->size() * sizeof(TCHAR));
    return 0;
  });
}

std::int32_t CUtilities::Char2Wchar(const TCHAR* text, TCHAR** out) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"Char2Wchar");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = Length(text);
    *out = NewZeroed<TCHAR>(m_pLogger, name, length + 1);
    if (!*out) return KELV_EXCEPTION;
    std::memcpy(*out, text, length * sizeof(TCHAR));
    return 0;
  });
}

// Drops the error number: null means a null text or no memory, while a refused byte sequence shows
// up as an empty text.
TCHAR* CUtilities::Char2Wchar(const char* text) {
  TCHAR* out = nullptr;
  if (text) Char2Wchar(text, &out);
  return out;
}

std::int32_t CUtilities::Char2Tchar(const char* text, TCHAR** out) { return Char2Wchar(text, out); }
TCHAR* CUtilities::Char2Tchar(const char* text) { return Char2Wchar(text); }

std::int32_t CUtilities::Wchar2Char(const TCHAR* text, char** out) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"Wchar2Char");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = Length(text);
    *out = NewZeroed<char>(m_pLogger, name, length + 1);
    if (!*out) return KELV_EXCEPTION;
    // The whole text is checked before the first character is copied, so a half-converted text is
    // never returned. For u"A€" the second character is 0x20AC, above 0xFF, and the caller gets an
    // empty buffer with result 42.
    if (FirstWide(text, length) >= 0) {  // the run time leaves an empty text
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Could not convert text from wide char to char: >%s<, Error >%ld<",
                       text, std::int32_t(kCannotConvert));
      return std::int32_t(kCannotConvert);
    }
    // Each value up to 0xFF becomes the byte of the same number, with no code page involved.
    for (size_t i = 0; i < length; ++i) (*out)[i] = char(text[i]);
    return 0;
  });
}

// Differs from Wchar2Char in one case: a character above 0xFF gives 0 and no log entry, so a
// caller notices it only by an empty result for a text that was not empty.
std::int32_t CUtilities::Tchar2Char(const TCHAR* text, char** out) {
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = nullptr;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"Tchar2Char");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = Length(text);
    *out = NewZeroed<char>(m_pLogger, name, length + 1);
    if (!*out) return KELV_EXCEPTION;
    if (FirstWide(text, length) >= 0) return 0;  // not reported: an empty text
    for (size_t i = 0; i < length; ++i) (*out)[i] = char(text[i]);
    return 0;
  });
}

char* CUtilities::Tchar2Char(const TCHAR* text) {
  char* out = nullptr;
  if (text) Tchar2Char(text, &out);
  return out;
}

std::u16string CUtilities::String2Wstring(const std::string& text) {
  if (text.empty()) return {};
  const TCHAR* name = KELV_NAME(u"String2Wstring");
  std::u16string result;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    // The length -1 means the text ends at its terminator, and the terminator is counted: "abc"
    // gives 4 for single-byte characters. A zero inside the string therefore ends the conversion.
    int n = KelvMultiByteToWideChar(0, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) {
      std::int32_t error = SystemError(name);
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"GetLastError returned with >%ld<", error);
      return 0;
    }
    std::u16string buffer(size_t(n), u'\0');
    // The second call fills the buffer just measured; assigning from c_str() then leaves out the
    // terminator counted in n.
    if (KelvMultiByteToWideChar(0, 0, text.c_str(), -1, buffer.data(), n) > 0)
      result.assign(buffer.c_str());
    return 0;
  });
  return result;
}

// Mirrors String2Wstring with the same two calls, measure then fill. On failure the error is
// logged and the result is an empty string.
std::string CUtilities::Wstring2String(const std::u16string& text) {
  if (text.empty()) return {};
  const TCHAR* name = KELV_NAME(u"Wstring2String");
  std::string result;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    int n = KelvWideCharToMultiByte(0, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 0) {
      std::int32_t error = SystemError(name);
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"GetLastError returned with >%ld<", error);
      return 0;
    }
    std::string buffer(size_t(n), '\0');
    if (KelvWideCharToMultiByte(0, 0, text.c_str(), -1, buffer.data(), n) > 0) result.assign(buffer.c_str());
    return 0;
  });
  return result;
}

namespace {
// strtol with a 32-bit long: out of range clamps to the 32-bit limits.
std::int32_t Clamp32(long long v) {
  // strtoll works in 64 bits, so "2147483648" arrives intact and is cut to 2147483647 here; longer
  // numbers were already held at the 64-bit limits and end up at the same place.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return std::int32_t(v);
}
}  // namespace

// A null text leaves value untouched. A text with no number in front gives value 0 and result 0,
// so the result does not tell "0" from "abc".
std::int32_t CUtilities::String2Long(const char* text, std::int32_t& value, int base) {
  if (!text) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"String2Long"), [&]() -> std::int32_t {
    value = Clamp32(std::strtoll(text, nullptr, base));
    return 0;
  });
}

std::int32_t CUtilities::Wstring2Long(const TCHAR* text, std::int32_t& value, int base) {
  if (!text) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Wstring2Long"), [&]() -> std::int32_t {
    // Only the characters that can belong to a number matter; the rest end it.
    std::string narrow;
    // Characters outside ASCII become 0x01, which is neither blank nor digit and so stops strtoll.
    // Plain narrowing would turn U+0131 into 0x31, the digit 1.
    for (const TCHAR* p = text; *p; ++p) narrow.push_back(*p < 0x80 ? char(*p) : '\x01');
    value = Clamp32(std::strtoll(narrow.c_str(), nullptr, base));
    return 0;
  });
}

}  // namespace nsKelvUtilities

// Code page conversions, binary wide text and their short forms.
#include <cstring>
#include <string_view>

#include "../text/codepage.h"
#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"
#include "platform/errors.h"

namespace nsKelvUtilities {

namespace {
// Relies on adjacent literals being joined, so op must be a u"" literal; the two names below are
// shared by the overloads for logging.
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op
constexpr const TCHAR* kCp2Utf16 = KELV_NAME(u"CP_2_UTF16");
constexpr const TCHAR* kUtf16_2Cp = KELV_NAME(u"UTF16_2_CP");

size_t Length(const TCHAR* text) { return std::char_traits<TCHAR>::length(text); }

// Widens `text` into `out` when a buffer came back, and frees the buffer.
template <typename Char, typename Text>
void AssignAndFree(CUtilities& u, Char*& buffer, Text& out) {
  // With no buffer, out keeps what it held, so callers that want an empty result on failure clear
  // it beforehand. The assignment stops at the first terminator in the buffer.
  if (buffer) out.assign(buffer);
  u.FreeBuffer(&buffer);
}
}  // namespace

std::int32_t CUtilities::SystemError(const TCHAR* name) {
  DWORD code = 0;
  // Reads the thread's last error, so it has to run before any other call that could replace that
  // code.
  GetLastErrorCode(name, code);
  return std::int32_t(code);
}

std::int32_t CUtilities::CoreToWide(const TCHAR* name, const char* text, TCHAR** out, std::int32_t codePage,
                                    DWORD flags) {
  // The first call only measures. A length of -1 means the text runs to its terminator, and the
  // count then includes the terminator: "ab" gives 3 in a single-byte code page. Callers must have
  // ruled out null text and an *out that is already in use.
  int n = KelvMultiByteToWideChar(codePage, flags, text, -1, nullptr, 0);
  if (n <= 0) return SystemError(name);
  *out = AllocateEmptyWcharBuffer(std::uint32_t(n));
  if (!*out) return KELV_EXCEPTION;
  // Code page, flags and text must be the same as in the measuring call, or n might not fit the
  // result.
  if (KelvMultiByteToWideChar(codePage, flags, text, -1, *out, n) <= 0) {
    // Saved before FreeBuffer, because freeing memory may change the last error.
    std::int32_t error = SystemError(name);
    FreeBuffer(out);
    return error;
  }
  return 0;
}

std::int32_t CUtilities::CoreToBytes(const TCHAR* name, const TCHAR* text, char** out, std::int32_t codePage,
                                     DWORD flags) {
  // Measured and not taken from the text length, since one character may need several bytes: u"é"
  // in code page 65001 needs 3, namely C3, A9 and the terminator.
  int n = KelvWideCharToMultiByte(codePage, flags, text, -1, nullptr, 0);
  if (n <= 0) return SystemError(name);
  *out = AllocateEmptyCharBuffer(std::uint32_t(n));
  if (!*out) return KELV_EXCEPTION;
  if (KelvWideCharToMultiByte(codePage, flags, text, -1, *out, n) <= 0) {
    std::int32_t error = SystemError(name);
    FreeBuffer(out);
    return error;
  }
  return 0;
}

// --- CP_2_UTF16 -------------------------------------------------------------------

std::int32_t CUtilities::CP_2_UTF16(const char* text, TCHAR** out, std::int32_t codePage, DWORD flags) {
  // A non-null *out is refused so that a buffer the caller still holds is not overwritten and
  // lost.
  if (!text || !out || *out) return KELV_INVALID_ARGUMENT;
  // Empty text succeeds without allocating, so a result of 0 does not promise a buffer. Callers
  // must still test *out for null.
  if (!*text) return 0;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kCp2Utf16,
                             [&] { return CoreToWide(kCp2Utf16, text, out, codePage, flags); });
}

std::int32_t CUtilities::CP_2_UTF16(const char* text, TCHAR* out, std::int32_t codePage, DWORD flags) {
  if (!text || !out) return KELV_INVALID_ARGUMENT;
  if (!*text) return 0;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kCp2Utf16, [&]() -> std::int32_t {
    // Converts exactly one byte into one unit and writes no terminator. A character that takes
    // several bytes in this code page, such as é in UTF-8, cannot be converted through this
    // overload.
    if (KelvMultiByteToWideChar(codePage, flags, text, 1, out, 1) > 0) return 0;
    // Taken before the log call, which might itself change the last error.
    std::int32_t error = SystemError(kCp2Utf16);
    // The cast to an unsigned byte prevents sign extension: 0xE9 is shown as 0x00E9 and not as
    // 0xFFE9.
    TCHAR shown[2] = {TCHAR(std::uint8_t(*text)), 0};
    m_pLogger->Print(KELV_LEVEL_ERROR, kCp2Utf16, u"Conversion not possible for char >%s<, Hex >0x%X<, Codepage >%ld<",
                     shown, std::uint32_t(std::uint8_t(*text)), codePage);
    return error;
  });
}

std::int32_t CUtilities::CP_2_UTF16(const char* text, std::u16string& out, std::int32_t codePage, DWORD flags) {
  if (!text) return KELV_INVALID_ARGUMENT;
  // Cleared first, so a failure or empty text leaves an empty string and not the old content.
  out.clear();
  TCHAR* buffer = nullptr;
  std::int32_t result = CP_2_UTF16(text, &buffer, codePage, flags);
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::CP_2_UTF16(const std::string& text, TCHAR** out, std::int32_t codePage, DWORD flags) {
  // An empty string object is an error, whereas the pointer overload accepts "" and returns 0.
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(text.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::CP_2_UTF16(const std::string& text, std::u16string& out, std::int32_t codePage,
                                    DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(text.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::CP_2_UTF16(const TCHAR* binary, TCHAR** out, std::int32_t codePage, DWORD flags) {
  if (!binary || !out || *out) return KELV_INVALID_ARGUMENT;
  char* bytes = nullptr;
  std::int32_t count = 0;
  // Each unit of binary wide text stands for one byte, so the units are packed into bytes before
  // decoding. The units 0xC3 0xA9 become the bytes C3 A9, which code page 65001 decodes to é. A
  // unit above 0xFF ends the conversion with KELV_NOT_ONE_BYTE.
  std::int32_t result = BinaryWide2BinaryByte(binary, &bytes, &count);
  if (result == 0) result = CP_2_UTF16(bytes, out, codePage, flags);
  // Reached on success and failure alike, because the packing step can leave a buffer behind even
  // when it reports an error.
  FreeBuffer(&bytes);
  return result;
}

std::int32_t CUtilities::CP_2_UTF16(const TCHAR* binary, std::u16string& out, std::int32_t codePage, DWORD flags) {
  if (!binary) return KELV_INVALID_ARGUMENT;
  // Empty input counts as success and leaves out unchanged.
  if (!*binary) return 0;
  TCHAR* buffer = nullptr;
  std::int32_t result = CP_2_UTF16(binary, &buffer, codePage, flags);
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::CP_2_UTF16(const std::u16string& binary, TCHAR** out, std::int32_t codePage, DWORD flags) {
  if (binary.empty()) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(binary.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::CP_2_UTF16(const std::u16string& binary, std::u16string& out, std::int32_t codePage,
                                    DWORD flags) {
  std::u16string input = binary;  // out may be the same string
  // Needed because the overload called next does not touch out for empty input. Empty binary thus
  // gives 0 and an empty string here, not an invalid argument.
  out.clear();
  return CP_2_UTF16(input.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::CP_2_UTF16(BSTR* binary, TCHAR** out, std::int32_t codePage, DWORD flags) {
  if (!binary || !out || *out) return KELV_INVALID_ARGUMENT;
  // A BSTR without characters is success with no buffer, so *out stays null.
  if (platform::SysStringLen(*binary) == 0) return 0;
  // Only the BSTR's counted characters, never past them.
  std::u16string text = Bstr2Wstring(binary);
  if (text.empty()) return 0;
  return CP_2_UTF16(text.c_str(), out, codePage, flags);
}

// --- UTF16_2_CP -------------------------------------------------------------------

std::int32_t CUtilities::UTF16_2_CP(TCHAR character, char** out, std::int32_t codePage, DWORD flags) {
  if (!out || *out) return KELV_INVALID_ARGUMENT;
  // The second element is the terminator that CoreToBytes looks for. A zero character still yields
  // a one-byte buffer, unlike empty text in the pointer overload.
  TCHAR text[2] = {character, 0};
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kUtf16_2Cp,
                             [&] { return CoreToBytes(kUtf16_2Cp, text, out, codePage, flags); });
}

std::int32_t CUtilities::UTF16_2_CP(const TCHAR* text, char** out, std::int32_t codePage, DWORD flags) {
  // The same contract as in CP_2_UTF16: *out must start as null, and empty text returns 0 without
  // a buffer.
  if (!text || !out || *out) return KELV_INVALID_ARGUMENT;
  if (!*text) return 0;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kUtf16_2Cp,
                             [&] { return CoreToBytes(kUtf16_2Cp, text, out, codePage, flags); });
}

std::int32_t CUtilities::UTF16_2_CP(const TCHAR* text, std::string& out, std::int32_t codePage, DWORD flags) {
  if (!text) return KELV_INVALID_ARGUMENT;
  out.clear();
  char* buffer = nullptr;
  std::int32_t result = UTF16_2_CP(text, &buffer, codePage, flags);
  // The buffer may be null even on success, for empty text; out was cleared above and then simply
  // stays empty.
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const std::u16string& text, char** out, std::int32_t codePage, DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const std::u16string& text, std::string& out, std::int32_t codePage,
                                    DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const TCHAR* text, TCHAR** binary, std::int32_t codePage, DWORD flags) {
  if (!text || !binary || *binary) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kUtf16_2Cp, [&]() -> std::int32_t {
    char* bytes = nullptr;
    // Encodes to bytes first and then has Char2Wchar widen them, the reverse of CP_2_UTF16 on
    // binary wide text. In code page 65001, é becomes the bytes C3 A9 and then the units 0xC3
    // 0xA9.
    std::int32_t result = CoreToBytes(kUtf16_2Cp, text, &bytes, codePage, flags);
    if (result == 0) result = Char2Wchar(bytes, binary);
    FreeBuffer(&bytes);
    return result;
  });
}

std::int32_t CUtilities::UTF16_2_CP(const TCHAR* text, std::u16string& binary, std::int32_t codePage, DWORD flags) {
  if (!text) return KELV_INVALID_ARGUMENT;
  // The text may point into binary, so it is copied before binary is cleared; otherwise the
  // conversion would read the emptied string.
  std::u16string input = text;
  binary.clear();
  TCHAR* buffer = nullptr;
  std::int32_t result = UTF16_2_CP(input.c_str(), &buffer, codePage, flags);
  AssignAndFree(*this, buffer, binary);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const std::u16string& text, TCHAR** binary, std::int32_t codePage,
                                    DWORD flags) {
  if (text.empty() || !binary || *binary) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), binary, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const std::u16string& text, std::u16string& binary, std::int32_t codePage,
                                    DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), binary, codePage, flags);  // clears the output
}

std::int32_t CUtilities::UTF16_2_CP(BSTR* text, char** out, std::int32_t codePage, DWORD flags) {
  // A bad output gives KELV_FAILED here, unlike the invalid argument of the other overloads, and a
  // null BSTR below is success without a buffer.
  if (!out || *out) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kUtf16_2Cp, [&]() -> std::int32_t {
    if (!text || platform::SysStringLen(*text) == 0) return 0;
    std::u16string copy(*text, platform::SysStringLen(*text));  // never past its length
    copy.resize(Length(copy.c_str()));                          // up to its terminator
    // A BSTR may hold zeros inside its counted length: five characters "ab", zero, "cd" have been
    // cut to "ab" by now. If the first character is zero, nothing remains to convert.
    if (copy.empty()) return 0;
    return CoreToBytes(kUtf16_2Cp, copy.c_str(), out, codePage, flags);
  });
}

std::int32_t CUtilities::UTF16_2_CP(BSTR* text, std::string& out, std::int32_t codePage, DWORD flags) {
  // Null or empty input therefore returns 0 with an empty string.
  out.clear();
  char* buffer = nullptr;
  std::int32_t result = UTF16_2_CP(text, &buffer, codePage, flags);
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const char* text, char** out, std::int32_t codePage, DWORD flags) {
  if (!text || !out || *out) return KELV_INVALID_ARGUMENT;
  TCHAR* wide = nullptr;
  std::int32_t result = Char2Wchar(text, &wide);
  // The cast names the const TCHAR* overload explicitly among the many forms of this function. It
  // runs only if the widening worked, and the temporary is freed either way.
  if (result == 0) result = UTF16_2_CP(static_cast<const TCHAR*>(wide), out, codePage, flags);
  FreeBuffer(&wide);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const char* text, std::string& out, std::int32_t codePage, DWORD flags) {
  if (!text) return KELV_INVALID_ARGUMENT;
  // The text may be the content of out itself, so it is copied before the clear on the next line.
  std::string input = text;
  out.clear();
  char* buffer = nullptr;
  std::int32_t result = UTF16_2_CP(input.c_str(), &buffer, codePage, flags);
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const std::string& text, char** out, std::int32_t codePage, DWORD flags) {
  if (text.empty() || !out || *out) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const std::string& text, std::string& out, std::int32_t codePage, DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  std::string input = text;  // out may be the same string
  return UTF16_2_CP(input.c_str(), out, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const char* text, TCHAR** binary, std::int32_t codePage, DWORD flags) {
  if (!text || !binary || *binary) return KELV_INVALID_ARGUMENT;
  TCHAR* wide = nullptr;
  std::int32_t result = Char2Wchar(text, &wide);
  if (result == 0) result = UTF16_2_CP(static_cast<const TCHAR*>(wide), binary, codePage, flags);
  FreeBuffer(&wide);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const char* text, std::u16string& binary, std::int32_t codePage, DWORD flags) {
  if (!text) return KELV_INVALID_ARGUMENT;
  TCHAR* buffer = nullptr;
  std::int32_t result = UTF16_2_CP(text, &buffer, codePage, flags);
  // The old content of binary is replaced only when a buffer came back; it is not cleared
  // beforehand.
  AssignAndFree(*this, buffer, binary);
  return result;
}

std::int32_t CUtilities::UTF16_2_CP(const std::string& text, TCHAR** binary, std::int32_t codePage, DWORD flags) {
  if (text.empty() || !binary || *binary) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text.c_str(), binary, codePage, flags);
}

std::int32_t CUtilities::UTF16_2_CP(const std::string& text, std::u16string& binary, std::int32_t codePage,
                                    DWORD flags) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  std::string input = text;
  return UTF16_2_CP(input.c_str(), binary, codePage, flags);
}

// --- Short forms ------------------------------------------------------------------

std::int32_t CUtilities::CP_2_UTF8(const char* text, std::string& out, std::int32_t codePage) {
  if (!text) return KELV_INVALID_ARGUMENT;
  out.clear();
  std::u16string wide;
  // No direct route between code pages is used: the bytes go to UTF-16 and from there to 65001,
  // UTF-8. In code page 1252 the byte E9 becomes the unit 0x00E9 and then C3 A9.
  std::int32_t result = CP_2_UTF16(text, wide, codePage, 0);
  if (result != 0) return result;
  return UTF16_2_CP(wide, out, 65001, 0);  // an empty intermediate gives -10008
}

std::int32_t CUtilities::CP_2_UTF8(const std::string& text, std::string& out, std::int32_t codePage) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  // The overload below clears out before it reads the text, so passing the same string for both
  // would lose the input without this copy.
  std::string input = text;
  return CP_2_UTF8(input.c_str(), out, codePage);
}

std::int32_t CUtilities::CP_2_UTF8(const char* text, char** out, std::int32_t codePage) {
  if (!text) return KELV_INVALID_ARGUMENT;
  std::u16string wide;
  std::int32_t result = CP_2_UTF16(text, wide, codePage, 0);
  if (result != 0) return result;
  // The state of out is checked only here, after the first conversion. Empty text also ends here
  // as an invalid argument, because the first step returns 0 with wide empty.
  return UTF16_2_CP(wide, out, 65001, 0);
}

std::int32_t CUtilities::CP_2_UTF8(const TCHAR* binary, std::string& out, std::int32_t codePage) {
  if (!binary) return KELV_INVALID_ARGUMENT;
  std::u16string wide;
  // Here the input holds one byte of code page text in each unit, so this overload packs it into
  // bytes before decoding.
  std::int32_t result = CP_2_UTF16(binary, wide, codePage, 0);
  if (result != 0) return result;
  return UTF16_2_CP(wide, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_CP(const char* text, std::string& out, std::int32_t codePage) {
  if (!text) return KELV_INVALID_ARGUMENT;
  std::u16string wide;
  std::int32_t result = CP_2_UTF16(text, wide, 65001, 0);
  // A failure in the first step returns before out has been touched.
  if (result != 0) return result;
  // The mirror of CP_2_UTF8: C3 A9 is read as é and becomes E9 in code page 1252. An empty
  // intermediate is an invalid argument.
  return UTF16_2_CP(wide, out, codePage, 0);
}

std::int32_t CUtilities::UTF8_2_CP(const std::string& text, std::string& out, std::int32_t codePage) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  std::string input = text;
  return UTF8_2_CP(input.c_str(), out, codePage);
}

std::int32_t CUtilities::UTF8_2_CP(const TCHAR* text, std::string& out) {
  if (!text) return KELV_INVALID_ARGUMENT;
  // Reads the text as UTF-16 and writes UTF-8 bytes, the same call that UTF16_2_UTF8 makes for a
  // TCHAR pointer.
  return UTF16_2_CP(text, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(const std::string& text, std::u16string& out) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(text.c_str(), out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(const char* text, std::u16string& out) {
  if (!text) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(text, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(const std::u16string& binary, std::u16string& out) {
  if (binary.empty()) return KELV_INVALID_ARGUMENT;
  // The input is binary wide text, one UTF-8 byte in each unit, so 0xC3 0xA9 comes out as the
  // single unit 0x00E9.
  return CP_2_UTF16(binary, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(const TCHAR* binary, std::u16string& out) {
  if (!binary) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(binary, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(BSTR* binary, TCHAR** out) {
  // Stricter than the CP_2_UTF16 overload it calls: a null BSTR is an error here, while an
  // allocated one of length zero returns 0 with no buffer.
  if (!binary || !*binary) return KELV_INVALID_ARGUMENT;
  return CP_2_UTF16(binary, out, 65001, 0);
}

std::int32_t CUtilities::UTF8_2_UTF16(BSTR* binary, std::u16string& out) {
  if (!binary || !*binary) return KELV_INVALID_ARGUMENT;
  TCHAR* buffer = nullptr;
  std::int32_t result = CP_2_UTF16(binary, &buffer, 65001, 0);
  // For a BSTR without characters no buffer exists, and out keeps its previous content.
  AssignAndFree(*this, buffer, out);
  return result;
}

std::int32_t CUtilities::UTF16_2_UTF8(const std::u16string& text, std::string& out) {
  if (text.empty()) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text, out, 65001, 0);
}

std::int32_t CUtilities::UTF16_2_UTF8(const TCHAR* text, std::string& out) {
  if (!text) return KELV_INVALID_ARGUMENT;
  return UTF16_2_CP(text, out, 65001, 0);
}

// --- Binary wide text -------------------------------------------------------------

std::int32_t CUtilities::BinaryByte2BinaryWide(const char* text, TCHAR** out, std::int32_t* count) {
  if (!out || !count) return KELV_INVALID_ARGUMENT;
  *count = 0;
  // The count is already 0 at this point, so a caller that reads it after the error sees no
  // characters.
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"BinaryByte2BinaryWide");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = std::strlen(text);
    *out = AllocateEmptyWcharBuffer(std::uint32_t(length + 1));
    if (!*out) return KELV_EXCEPTION;
    // Widening through an unsigned byte keeps 0xE9 as 0x00E9; a signed char would become 0xFFE9.
    // The count set afterwards leaves out the terminator.
    for (size_t i = 0; i < length; ++i) (*out)[i] = TCHAR(std::uint8_t(text[i]));
    *count = std::int32_t(length);
    return 0;
  });
}

std::int32_t CUtilities::BinaryByte2BinaryWide(const TCHAR* text, TCHAR** out, std::int32_t* count) {
  if (!out || !count) return KELV_INVALID_ARGUMENT;
  *count = 0;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"BinaryByte2BinaryWide");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = Length(text);
    *out = AllocateEmptyWcharBuffer(std::uint32_t(4 * length + 1));
    if (!*out) return KELV_EXCEPTION;
    // Each unit is split into its low byte and then its high byte, so 0x20AC becomes 0xAC, 0x20.
    // Characters below 0x100 give a zero as their second half, so the result may contain zeros and
    // its length must be taken from count, which is twice the input length.
    for (size_t i = 0; i < length; ++i) {
      (*out)[2 * i] = TCHAR(text[i] & 0xFF);
      (*out)[2 * i + 1] = TCHAR(text[i] >> 8);
    }
    *count = std::int32_t(2 * length);
    return 0;
  });
}

// Undoes the byte form of BinaryByte2BinaryWide: each unit is narrowed to one byte.
std::int32_t CUtilities::BinaryWide2BinaryByte(const TCHAR* text, char** out, std::int32_t* count) {
  if (!out || !count) return KELV_INVALID_ARGUMENT;
  *count = 0;
  if (!text) return KELV_NULL_ARGUMENT;
  const TCHAR* name = KELV_NAME(u"BinaryWide2BinaryByte");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    size_t length = Length(text);
    *out = AllocateEmptyCharBuffer(std::uint32_t(length));
    if (!*out) return KELV_EXCEPTION;
    for (size_t i = 0; i < length; ++i) {
      // A larger unit would lose its high byte when narrowed, so the work stops here. For the
      // units 0x61, 0x20AC, 0x62 the output is "a" followed by a zero, and count is 2, including
      // the place of the refused unit.
      if (text[i] > 0xFF) {
        m_pLogger->Print(KELV_LEVEL_ERROR, name,
                         u"Can't convert from 2 byte buffer to 1 byte buffer we found a character thats not "
                         u"convertable >0x%.02X<",
                         std::uint32_t(text[i]));
        (*out)[i] = 0;
        *count = std::int32_t(i + 1);
        // The partly filled buffer is not freed on this path; the caller still owns *out and must
        // release it.
        return KELV_NOT_ONE_BYTE;
      }
      (*out)[i] = char(text[i]);
    }
    *count = std::int32_t(length);
    return 0;
  });
}

}  // namespace nsKelvUtilities

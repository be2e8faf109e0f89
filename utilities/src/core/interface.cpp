/*
 * Converts text between byte code pages and UTF-16, taking off or adding byte order marks on the
 * way. CInterface leaves the conversions proper to the CUtilities object it owns: a method checks
 * its arguments, holds the one critical section for the rest of the call, and passes the text on.
 * UTF-16 is the middle step when both ends are byte encodings. The Convert_2_App overloads and
 * Convert_2_Driver hand the buffer they make to the caller, while the Convert_2_File overloads
 * fill strings. Temporary buffers go back through FreeBuffer before the method returns.
 */
#include "kelv/core/interface.h"

#include <cassert>
#include <cstring>
#include <mutex>

namespace nsKelvUtilities {

namespace {
constexpr std::int32_t kRaw = 99999;
constexpr std::int32_t kUtf8 = 65001;
// Works by joining adjacent string literals, so the argument has to be a u"" literal and cannot be
// a variable.
#define KELV_IFACE(op) u"nsKelvUtilities::CInterface::" op

}  // namespace

CInterface::CInterface() { InitVars(); }

void CInterface::InitVars() {
  m_pLogger = CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<CUtilities>();
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Interface");
  // The asserts vanish when NDEBUG is defined. As make_unique throws instead of giving null, the
  // logger pointer is the one that can really be null here.
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  assert(m_pUtilities != nullptr && "m_pUtilities != NULL");
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

CInterface::~CInterface() {
  m_pUtilities.reset();
  m_pCriticalSection.reset();
}

std::int32_t CInterface::Convert_2_App(std::int32_t source, std::int32_t target, const char* input, char** out) {
  // The caller must pass *out as null. A pointer that still holds a buffer is refused, as
  // overwriting it would lose that buffer.
  if (!input || !out || *out) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_App"));
  CUtilities& u = *m_pUtilities;
  if (source == kRaw) {
    *out = u.AllocateEmptyCharBuffer(std::uint32_t(std::strlen(input)));
    if (!*out) return KELV_EXCEPTION;
    std::memcpy(*out, input, std::strlen(input));
    return 0;
  }
  // Remains null for other code pages, and the conversion below then reads the input itself.
  char* unmarked = source == kUtf8 ? u.Remove_UTF8_BOM(input) : nullptr;
  TCHAR* wide = nullptr;
  std::int32_t result = u.CP_2_UTF16(unmarked ? unmarked : input, &wide, source, 0);
  if (result == 0 && wide) result = u.UTF16_2_CP(static_cast<const TCHAR*>(wide), out, target, 0);
  u.FreeBuffer(&wide);
  u.FreeBuffer(&unmarked);
  return result;
}

std::int32_t CInterface::Convert_2_App(std::int32_t codePage, const char* input, TCHAR** out) {
  if (!input || !out || *out) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_App"));
  CUtilities& u = *m_pUtilities;
  if (codePage == kUtf8) {
    char* unmarked = u.Remove_UTF8_BOM(input);
    std::int32_t result = u.CP_2_UTF16(unmarked, out, kUtf8, 0);
    u.FreeBuffer(&unmarked);
    return result;
  }
  if (codePage == KELV_CP_UTF16_LE) {
    char* unmarked = u.Remove_UTF16_BOM(input);
    if (!unmarked) return KELV_EXCEPTION;
    size_t length = std::strlen(unmarked) / 2;
    *out = u.AllocateEmptyWcharBuffer(std::uint32_t(length));
    // Joins two bytes into one unit, low byte first: 0xAC 0x20 gives 0x20AC. The casts to unsigned
    // keep a byte of 0x80 or more from being sign-extended over the other half.
    if (*out)
      for (size_t i = 0; i < length; ++i)
        (*out)[i] = TCHAR(std::uint8_t(unmarked[2 * i]) | (std::uint8_t(unmarked[2 * i + 1]) << 8));
    u.FreeBuffer(&unmarked);
    return *out ? 0 : KELV_EXCEPTION;
  }
  if (codePage == kRaw) return u.Char2Wchar(input, out);
  return u.CP_2_UTF16(input, out, codePage, 0);
}

std::int32_t CInterface::Convert_2_App(std::int32_t codePage, const TCHAR* input, TCHAR** out) {
  if (!input || !out || *out) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_App"));
  CUtilities& u = *m_pUtilities;
  if (codePage == kUtf8) {
    TCHAR* unmarked = u.Remove_UTF8_BOM(input);
    std::int32_t result = u.CP_2_UTF16(static_cast<const TCHAR*>(unmarked), out, kUtf8, 0);
    u.FreeBuffer(&unmarked);
    return result;
  }
  if (codePage == KELV_CP_UTF16_LE) {
    TCHAR* unmarked = u.Remove_UTF16_BOM(input);
    if (!unmarked) return KELV_EXCEPTION;
    size_t length = std::char_traits<TCHAR>::length(unmarked);
    *out = u.AllocateEmptyWcharBuffer(std::uint32_t(length + 1));
    if (*out) std::memcpy(*out, unmarked, length * sizeof(TCHAR));
    u.FreeBuffer(&unmarked);
    return *out ? 0 : KELV_EXCEPTION;
  }
  return u.CP_2_UTF16(input, out, codePage, 0);
}

std::int32_t CInterface::Convert_2_Driver(std::int32_t codePage, const TCHAR* input, std::int32_t length, char** out,
                                          std::int32_t* outLength) {
  if (!input || length <= 0 || !out || !outLength) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_Driver"));
  char* buffer = nullptr;
  std::int32_t result = m_pUtilities->UTF16_2_CP(input, &buffer, codePage, 0);
  // Without a buffer both outputs keep their earlier values. With one, ownership passes to the
  // caller, so it is not freed here.
  if (buffer) {
    *outLength = std::int32_t(std::strlen(buffer));
    *out = buffer;
  }
  return result;
}

std::int32_t CInterface::Convert_2_File(bool addMark, std::int32_t source, std::int32_t target, const char* input,
                                        std::string& out) {
  if (!input) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_File"));
  CUtilities& u = *m_pUtilities;
  // If either side has no encoding the bytes are copied unchanged, and addMark has no effect.
  if (source == KELV_NO_ENCODING || target == KELV_NO_ENCODING) {
    out = input;
    return 0;
  }
  std::u16string wide;
  std::int32_t result = u.CP_2_UTF16(input, wide, source, 0);
  if (result != 0) return result;
  if (wide.empty()) return KELV_INVALID_ARGUMENT;
  // Cleared only now, so a failed first step leaves the caller's earlier text in place.
  out.clear();
  result = u.UTF16_2_CP(wide, out, target, 0);
  if (result == 0 && target == kUtf8 && addMark) {
    char* marked = u.Add_UTF8_BOM(out.c_str());
    if (marked) out = marked;
    u.FreeBuffer(&marked);
  }
  return result;
}

std::int32_t CInterface::Convert_2_File(bool addMark, std::int32_t target, const TCHAR* input,
                                        std::u16string& wideOut, std::string& byteOut) {
  if (!input) return KELV_NULL_ARGUMENT;
  if (target == KELV_NO_ENCODING) return KELV_INVALID_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, KELV_IFACE(u"Convert_2_File"));
  CUtilities& u = *m_pUtilities;
  // The target decides which output is filled: wideOut for the two UTF-16 targets, byteOut for the
  // others. The output not chosen is left untouched.
  if (target == KELV_CP_UTF16_LE || target == KELV_CP_UTF16_BE) {
    wideOut = input;
    if (addMark) {
      TCHAR* marked = target == KELV_CP_UTF16_LE ? u.Add_UTF16_BOM_LE(input) : u.Add_UTF16_BOM_BE(input);
      // If no marked copy could be made, the text stays without a mark and the call still
      // succeeds.
      if (marked) wideOut = marked;
      u.FreeBuffer(&marked);
    }
    return 0;
  }
  byteOut.clear();
  std::int32_t result = u.UTF16_2_CP(input, byteOut, target, 0);
  if (result == 0 && target == kUtf8 && addMark) {
    char* marked = u.Add_UTF8_BOM(byteOut.c_str());
    if (marked) byteOut = marked;
    u.FreeBuffer(&marked);
  }
  return result;
}

}  // namespace nsKelvUtilities

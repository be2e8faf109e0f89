// The remaining BSTR and standard-string forms, built on the text-buffer members.
#include <cstring>

#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"

namespace nsKelvUtilities {

namespace {
// Joins adjacent literals at compile time, so op must itself be a u"" literal and not a variable.
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op
}  // namespace

std::u16string CUtilities::Bstr2Tstring(BSTR* bstr) { return Bstr2Wstring(bstr); }
std::string CUtilities::Bstr2String(BSTR* bstr) {
  // Both the pointer and the BSTR behind it may be null; either gives an empty string.
  if (!bstr || !*bstr) return {};
  return Wstring2String(Bstr2Wstring(bstr));
}
TCHAR* CUtilities::Bstr2Tchar(BSTR* bstr) { return Bstr2Wchar(bstr); }
std::int32_t CUtilities::Bstr2Tchar(BSTR* bstr, TCHAR** out) {
  // A null out is the only error reported here. What *out held before is overwritten without being
  // freed.
  if (!out) return KELV_INVALID_ARGUMENT;
  *out = Bstr2Wchar(bstr);
  return 0;
}
std::int32_t CUtilities::Bstr2Tchar(BSTR* bstr, TCHAR** out, std::int32_t codePage) {
  return Bstr2Wchar(bstr, out, codePage);
}
char* CUtilities::Bstr2Char(BSTR* bstr) {
  char* out = nullptr;
  // The result code is dropped, so out stays null if the conversion stores nothing.
  Bstr2Char(bstr, &out);
  return out;
}

std::int32_t CUtilities::Bstr2Wchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB, std::int32_t codePage) {
  if (!outA || !outB) return KELV_INVALID_ARGUMENT;
  *outA = *outB = nullptr;
  // Both outputs are already null by now, so after this error the caller can test or free them
  // without reading stale pointers.
  if (!a || !*a || !b || !*b) return KELV_NULL_ARGUMENT;
  std::int32_t result = Bstr2Wchar(a, outA, codePage);
  // If the second conversion fails, the first buffer is not released here; the caller must free
  // outA even on an error.
  return result == 0 ? Bstr2Wchar(b, outB, codePage) : result;
}

std::int32_t CUtilities::Bstr2Char(BSTR* a, BSTR* b, char** outA, char** outB, std::int32_t codePage) {
  if (!outA || !outB) return KELV_INVALID_ARGUMENT;
  *outA = *outB = nullptr;
  if (!a || !*a || !b || !*b) return KELV_NULL_ARGUMENT;
  std::int32_t result = Bstr2Char(a, outA, codePage);
  return result == 0 ? Bstr2Char(b, outB, codePage) : result;
}

std::int32_t CUtilities::Bstr2Tchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB) {
  // No joint check comes first, unlike the TCHAR pair above with a code page: a null outB is
  // noticed only after outA has been filled.
  std::int32_t result = Bstr2Tchar(a, outA);
  return result == 0 ? Bstr2Tchar(b, outB) : result;
}

std::int32_t CUtilities::Bstr2Tchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB, std::int32_t codePage) {
  std::int32_t result = Bstr2Tchar(a, outA, codePage);
  return result == 0 ? Bstr2Tchar(b, outB, codePage) : result;
}

std::int32_t CUtilities::Char2Bstr(const char* text, BSTR* out) {
  // A missing output counts as success with nothing to do. Otherwise *out is overwritten, with
  // null for null text, and the caller owns the new BSTR.
  if (!out) return 0;
  *out = text ? SysAllocString(text) : nullptr;
  return 0;
}
BSTR CUtilities::Char2Bstr(const char* text) { return text ? SysAllocString(text) : nullptr; }
std::int32_t CUtilities::Wchar2Bstr(const TCHAR* text, BSTR* out) {
  if (!out) return 0;
  *out = text ? SysAllocString(text) : nullptr;
  return 0;
}
BSTR CUtilities::Wchar2Bstr(const TCHAR* text) { return text ? SysAllocString(text) : nullptr; }
std::int32_t CUtilities::Tchar2Bstr(const TCHAR* text, BSTR* out) { return Wchar2Bstr(text, out); }
BSTR CUtilities::Tchar2Bstr(const TCHAR* text) { return Wchar2Bstr(text); }
// Empty text becomes a null BSTR, which by convention means an empty string. SysAllocString gets a
// plain pointer, so text after an embedded zero is not carried over.
BSTR CUtilities::String2Bstr(const std::string& text) { return text.empty() ? nullptr : SysAllocString(text.c_str()); }
BSTR CUtilities::Wstring2Bstr(const std::u16string& text) {
  return text.empty() ? nullptr : SysAllocString(text.c_str());
}
BSTR CUtilities::Tstring2Bstr(const std::u16string& text) { return Wstring2Bstr(text); }

std::u16string CUtilities::String2Tstring(const std::string& text) { return String2Wstring(text); }
std::string CUtilities::Tstring2String(const std::u16string& text) { return Wstring2String(text); }

char* CUtilities::Wstring2Char(const std::u16string& text) {
  if (text.empty()) return nullptr;
  const TCHAR* name = KELV_NAME(u"Wstring2Char");
  char* out = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    // The loops below write no terminator, so this relies on the buffer arriving zero-filled with
    // one extra place.
    out = AllocateEmptyCharBuffer(std::uint32_t(text.size() + 1));
    if (!out) return 0;
    // The whole text is checked before anything is copied, so the result is complete or empty.
    // 0xE9 becomes the single byte 0xE9, while 0x20AC does not fit and gives "". The caller gets a
    // buffer, not null, in that case.
    for (char16_t c : text) {
      if (c > 0xFF) {  // the run time leaves an empty text
        out[0] = 0;
        m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Could not convert text from wide string to char: >%s<, Error >%ld<",
                         text.c_str(), std::int32_t(42));
        return 0;
      }
    }
    for (size_t i = 0; i < text.size(); ++i) out[i] = char(text[i]);
    return 0;
  });
  return out;
}

TCHAR* CUtilities::Wstring2Wchar(const std::u16string& text) {
  if (text.empty()) return nullptr;
  // One extra character leaves room for the terminator, which the memcpy does not write.
  TCHAR* out = AllocateEmptyWcharBuffer(std::uint32_t(text.size() + 1));
  if (out) std::memcpy(out, text.data(), text.size() * sizeof(TCHAR));
  return out;
}
TCHAR* CUtilities::Wstring2Tchar(const std::u16string& text) { return Wstring2Wchar(text); }
TCHAR* CUtilities::Tstring2Tchar(const std::u16string& text) { return Wstring2Wchar(text); }

}  // namespace nsKelvUtilities

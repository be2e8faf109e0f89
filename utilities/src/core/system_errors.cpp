// The thread's last Windows error and its text. The texts come from the platform's
// table of English system messages; a number the table does not hold has no text.
#include <mutex>

#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace nsKelvUtilities {

namespace {
constexpr const TCHAR* kGetLastError = u"nsKelvUtilities::CUtilities::GetLastError";
constexpr const TCHAR* kFormatMessage = u"nsKelvUtilities::CUtilities::FormatMessageW";
}  // namespace

// A number without a system text still gives 0 and leaves text as the caller passed it, with
// nothing logged even when log is set. Callers that must tell the cases apart clear text first.
std::int32_t CUtilities::FormatMessageW(DWORD number, const std::u16string& name, bool log, std::u16string& text) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kFormatMessage, [&]() -> std::int32_t {
    std::string system = platform::error_text(number);  // already without its line end
    if (system.empty()) return 0;
    text = platform::cp1252_to_utf16(system);
    if (log) {
      if (name.empty()) {
        m_pLogger->Print(KELV_LEVEL_INFO, kFormatMessage, u">%s<, Errorcode: >%ld<", text.c_str(), number);
      } else {
        m_pLogger->Print(KELV_LEVEL_INFO, kFormatMessage, u"Calling function >%s<: >%s<, Errorcode: >%ld<",
                         name.c_str(), text.c_str(), number);
      }
    }
    return 0;
  });
}

// Runs the wide form and converts both ways through code page 1252. The caller's text is assigned
// only when a wide text came back, so an unknown number leaves it alone here too.
std::int32_t CUtilities::FormatMessageW(DWORD number, const std::string& name, bool log, std::string& text) {
  std::u16string wide;
  std::int32_t result = FormatMessageW(number, platform::cp1252_to_utf16(name), log, wide);
  if (result == 0 && !wide.empty()) text = platform::utf16_to_cp1252(wide);
  return result;
}

std::int32_t CUtilities::GetLastError(const std::u16string& name, bool log, std::u16string& text, DWORD& code) {
  // Read before the lock and the logger run, so nothing they do can alter the number reported.
  // FormatMessageW then takes the same lock again inside this one, which requires a lock that its
  // owning thread may re-enter.
  code = platform::last_error();
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kGetLastError,
                             [&] { return FormatMessageW(code, name, log, text); });
}

std::int32_t CUtilities::GetLastError(const std::string& name, bool log, std::string& text, std::int32_t& code) {
  DWORD number = platform::last_error();
  // The signed form keeps the same 32 bits: 0x80070005 comes out as -2147024891.
  code = std::int32_t(number);
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, kGetLastError,
                             [&] { return FormatMessageW(number, name, log, text); });
}

std::int32_t CUtilities::GetLastError(const char* name, bool log, std::string& text, std::int32_t& code) {
  // A string cannot be built from a null pointer, so null is refused first; text and code stay
  // untouched.
  if (!name) return KELV_INVALID_ARGUMENT;
  return GetLastError(std::string(name), log, text, code);
}

std::int32_t CUtilities::GetLastError(const std::u16string& name, DWORD& code) {
  std::u16string discarded;
  // This short form logs the message and hands back just the number.
  return GetLastError(name, true, discarded, code);
}

std::int32_t CUtilities::GetLastErrorCode(const TCHAR* name, DWORD& code) {
  if (!name) return KELV_INVALID_ARGUMENT;
  return GetLastError(std::u16string(name), code);
}

std::int32_t CUtilities::GetLastErrorText(const TCHAR* name, bool log, std::u16string& text, DWORD& code) {
  if (!name) return KELV_INVALID_ARGUMENT;
  return GetLastError(std::u16string(name), log, text, code);
}

}  // namespace nsKelvUtilities

// CLogging: the logger's outside side. Write2File appends one line as UTF-8 to the
// log file (opened, appended and closed for each line; a new file starts with the
// mark EF BB BF) and moves the file to "<folder><name>.backup" once it has grown
// past the logger's size limit. Write2OutputDebugString sends text to the debugger
// channel. Every failure is reported on the debugger channel only, never through
// the logger, which would recurse.
//
// The writer runs under the logger's lock, which it shares.
#pragma once
#include <cstdint>
#include <string>

#include "kelv/kelv_codes.h"
#include "platform/owned_file.h"
#include "platform/sync.h"
#include "platform/wintypes.h"

namespace nsKelvUtilities {
class CDebugLogger;
}

class CLogging {
 public:
  CLogging(nsKelvUtilities::CDebugLogger* logger, platform::CriticalSection* criticalSection);
  CLogging(const CLogging&) = delete;
  CLogging& operator=(const CLogging&) = delete;
  ~CLogging();

  // 0, -10003 for a null line, the conversion's code, or -10004.
  std::int32_t Write2File(int encoding, const nsKelvUtilities::TCHAR* line);
  void Write2OutputDebugString(const nsKelvUtilities::TCHAR* text);
  void Write2OutputDebugString(const char* text);

  // 0, or the Windows error number after sending its text to the debugger channel.
  std::int32_t Open();
  std::int32_t Close();
  // One line to UTF-8, with the mark in front when asked for.
  std::int32_t Convert(int encoding, const nsKelvUtilities::TCHAR* text, std::string& utf8, bool withBom);
  // The text of the thread's last error without its line end, and its number.
  std::int32_t GetLastError(std::u16string& text, DWORD& code);

  std::int32_t UTF16_2_UTF8(const nsKelvUtilities::TCHAR* text, std::string& result, DWORD flags);
  std::int32_t CP_2_UTF16(const char* bytes, UINT codePage, std::u16string& result, DWORD flags);
  std::int32_t UTF16_2_CP(const nsKelvUtilities::TCHAR* text, std::string& result, UINT codePage, DWORD flags);
  std::int32_t CP_2_UTF8(const char* bytes, std::string& result, UINT sourceCodePage, UINT targetCodePage);
  // A new[] buffer holding EF BB BF and the bytes (zero-terminated); null for a null input.
  static char* Add_UTF8_BOM(const char* bytes);

 private:
  std::int32_t ReportConversionFailure(DWORD code);

  nsKelvUtilities::CDebugLogger* m_pLogger;
  platform::CriticalSection* m_CriticalSection;
  int m_File = -1;
  platform::RefusedFileNote m_Refused;
  std::u16string m_FilePathName;
};

// CUtilities: the library's toolbox object. It keeps no state beyond its logger,
// its lock "Utilities" and a trace; every operation works on what it is given.
// Each operation takes the lock under "nsKelvUtilities::CUtilities::<operation>"
// and catches every exception ("Exception" at level 50, result -10004); argument
// tests that answer at once come before the lock and write no line.
//
// Most library classes own one; the shared instance (GetInstance) is created on
// the main thread before other threads use it, and destroyed after they ended.
#pragma once
#include <cstdint>
#include <deque>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/log/kelvtrace.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "platform/bstr.h"
#include "platform/wintypes.h"

namespace nsKelvUtilities {

class CUtilities {
 public:
  CUtilities();
  CUtilities(const CUtilities&) = delete;
  CUtilities& operator=(const CUtilities&) = delete;
  virtual ~CUtilities();

  static CUtilities* GetInstance();
  // 0, or -10004 after an exception (the instance then stays as it was).
  static std::int32_t DestroySingleton();

  // --- System error texts -------------------------------------------------------
  // Each reads the calling thread's last error first, stores it in `code`, then
  // looks up its text and logs as FormatMessageW does. A null name gives -10008
  // and reads nothing.
  std::int32_t GetLastError(const std::string& name, bool log, std::string& text, std::int32_t& code);
  std::int32_t GetLastError(const char* name, bool log, std::string& text, std::int32_t& code);
  std::int32_t GetLastError(const std::u16string& name, bool log, std::u16string& text, DWORD& code);
  std::int32_t GetLastError(const std::u16string& name, DWORD& code);
  std::int32_t GetLastErrorCode(const TCHAR* name, DWORD& code);
  std::int32_t GetLastErrorText(const TCHAR* name, bool log, std::u16string& text, DWORD& code);
  // The system's text of `number` without its line end; with `log`, one level-30
  // line "Calling function >name<: >text<, Errorcode: >number<" (">text<, Errorcode:
  // >number<" for an empty name). A number without text leaves `text` and logs nothing.
  std::int32_t FormatMessageW(DWORD number, const std::string& name, bool log, std::string& text);
  std::int32_t FormatMessageW(DWORD number, const std::u16string& name, bool log, std::u16string& text);

  // --- Process start ------------------------------------------------------------
  // Starts `commandLine` (program and arguments, Windows quoting) without a shell
  // and waits up to `timeout` ms. The program must be named by an absolute path
  // or a bare name found on the absolute entries of PATH; the current folder is
  // never searched. Results: 0 ended, 258 time-out (the process keeps running),
  // -1 wait failed (also after a failed start), -10008 empty command line, -10004.
  // `exitCode` starts at -10002; a failed start stores the error number; with
  // `wantExitCode` it receives the exit code (259 while running), and with
  // `wantLastError` too an exit code 0 is replaced by the thread's last error.
  std::int32_t ExecuteProcess(const std::u16string& commandLine, bool wantExitCode, bool wantLastError,
                              DWORD timeout, DWORD& exitCode);


  // --- Text buffers -------------------------------------------------------------
  // Buffers are new[], zero-filled, one character longer than asked, and belong to
  // the caller, who frees them with FreeBuffer. A failed allocation logs
  // "Exception: Out of memory" at level 50 and answers null.
  char* AllocateEmptyCharBuffer(std::uint32_t count);
  char* AllocateEmptyCharBuffer(const std::string& text);  // null when empty
  TCHAR* AllocateEmptyWcharBuffer(std::uint32_t count);
  TCHAR* AllocateEmptyWcharBuffer(const std::u16string& text);  // null when empty
  TCHAR* AllocateEmptyTcharBuffer(std::uint32_t count);
  TCHAR* AllocateEmptyTcharBuffer(const TCHAR* text);  // null for null
  void FreeBuffer(char** buffer);
  void FreeBuffer(TCHAR** buffer);

  // --- BSTRs (platform/bstr.h; a null BSTR is an empty text) -----------------------
  BSTR SysAllocString(const TCHAR* text);
  BSTR SysAllocString(const char* text);  // widened byte for byte
  std::int32_t SysFreeString(BSTR* bstr);  // 0 always; the BSTR becomes null
  // Reading a BSTR: it is passed by address, which keeps these forms apart from the
  // ones taking wide text.
  TCHAR* Bstr2Wchar(BSTR* bstr);  // a copy of its characters; null for a null BSTR
  // 1200 copies; 65001 and every other page read it as binary wide text.
  std::int32_t Bstr2Wchar(BSTR* bstr, TCHAR** out, std::int32_t codePage);
  std::int32_t Bstr2Wchar(BSTR* bstr, TCHAR** out);  // null BSTR: 0; else page 0
  std::int32_t Bstr2Char(BSTR* bstr, char** out, std::int32_t codePage);  // null BSTR: 0
  std::int32_t Bstr2Char(BSTR* bstr, char** out);
  std::u16string Bstr2Wstring(BSTR* bstr);
  std::u16string Bstr2Tstring(BSTR* bstr);
  std::string Bstr2String(BSTR* bstr);  // through the ANSI code page
  TCHAR* Bstr2Tchar(BSTR* bstr);
  std::int32_t Bstr2Tchar(BSTR* bstr, TCHAR** out);  // 0; null for a null BSTR
  std::int32_t Bstr2Tchar(BSTR* bstr, TCHAR** out, std::int32_t codePage);
  char* Bstr2Char(BSTR* bstr);
  // Pairs: -10003 when either BSTR is null; b is converted only when a gave 0.
  std::int32_t Bstr2Wchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB, std::int32_t codePage = 0);
  std::int32_t Bstr2Char(BSTR* a, BSTR* b, char** outA, char** outB, std::int32_t codePage = 0);
  // Without a code page each BSTR is copied as it stands (the single form's copy).
  std::int32_t Bstr2Tchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB);
  std::int32_t Bstr2Tchar(BSTR* a, BSTR* b, TCHAR** outA, TCHAR** outB, std::int32_t codePage);
  std::int32_t Char2Bstr(const char* text, BSTR* out);  // 0 always; null for a null text
  BSTR Char2Bstr(const char* text);
  std::int32_t Wchar2Bstr(const TCHAR* text, BSTR* out);
  BSTR Wchar2Bstr(const TCHAR* text);
  std::int32_t Tchar2Bstr(const TCHAR* text, BSTR* out);
  BSTR Tchar2Bstr(const TCHAR* text);
  BSTR String2Bstr(const std::string& text);  // null when empty
  BSTR Wstring2Bstr(const std::u16string& text);
  BSTR Tstring2Bstr(const std::u16string& text);

  // --- Narrow and wide text, byte for byte (the C locale) --------------------------
  // A byte b becomes the character b; a character of 256 or above cannot be made a
  // byte (42, logged by Wchar2Char, silently an empty text from Tchar2Char).
  std::int32_t Char2Wchar(const char* text, TCHAR** out);
  std::int32_t Char2Wchar(const TCHAR* text, TCHAR** out);  // a copy
  TCHAR* Char2Wchar(const char* text);
  std::int32_t Char2Tchar(const char* text, TCHAR** out);
  TCHAR* Char2Tchar(const char* text);
  std::int32_t Wchar2Char(const TCHAR* text, char** out);
  std::int32_t Tchar2Char(const TCHAR* text, char** out);
  char* Tchar2Char(const TCHAR* text);
  // The ANSI code page; a failure gives an empty text after two log lines.
  std::u16string String2Wstring(const std::string& text);
  std::string Wstring2String(const std::u16string& text);
  std::u16string String2Tstring(const std::string& text);
  std::string Tstring2String(const std::u16string& text);
  // Copies in new buffers; null when empty. Wstring2Char logs a character of 256
  // or above and hands the (empty) buffer out all the same.
  char* Wstring2Char(const std::u16string& text);
  TCHAR* Wstring2Wchar(const std::u16string& text);
  TCHAR* Wstring2Tchar(const std::u16string& text);
  TCHAR* Tstring2Tchar(const std::u16string& text);
  std::u16string Tstring2Wstring(const std::u16string& text) { return text; }
  std::u16string Wstring2Tstring(const std::u16string& text) { return text; }

  // --- Text to numbers (32-bit, strtol rules) --------------------------------------
  std::int32_t String2Long(const char* text, std::int32_t& value, int base);
  std::int32_t Wstring2Long(const TCHAR* text, std::int32_t& value, int base);
  std::int32_t Tstring2Long(const TCHAR* text, std::int32_t& value, int base) { return Wstring2Long(text, value, base); }

  // --- Code pages ---------------------------------------------------------------
  // Code page values of the library beside the Windows pages.
  static constexpr std::int32_t kRawMode = 99999;
  static constexpr std::int32_t kUndefined = -999;
  static constexpr std::int32_t kCodePage = -1;
  static constexpr std::int32_t kUnicode = -2;
  static constexpr std::int32_t kUtf8 = -3;
  // The core forms: out must be null on entry. An empty input gives 0 and no
  // buffer; a failed conversion gives the system's error number (logged at level
  // 30) with out null again.
  std::int32_t CP_2_UTF16(const char* text, TCHAR** out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const char* text, TCHAR* out, std::int32_t codePage, DWORD flags);  // first byte
  std::int32_t CP_2_UTF16(const char* text, std::u16string& out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const std::string& text, TCHAR** out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const std::string& text, std::u16string& out, std::int32_t codePage, DWORD flags);
  // Binary wide text in (each character one byte of the text).
  std::int32_t CP_2_UTF16(const TCHAR* binary, TCHAR** out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const TCHAR* binary, std::u16string& out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const std::u16string& binary, TCHAR** out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(const std::u16string& binary, std::u16string& out, std::int32_t codePage, DWORD flags);
  std::int32_t CP_2_UTF16(BSTR* binary, TCHAR** out, std::int32_t codePage, DWORD flags);

  std::int32_t UTF16_2_CP(TCHAR character, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const TCHAR* text, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const TCHAR* text, std::string& out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::u16string& text, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::u16string& text, std::string& out, std::int32_t codePage, DWORD flags);
  // Binary wide text out.
  std::int32_t UTF16_2_CP(const TCHAR* text, TCHAR** binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const TCHAR* text, std::u16string& binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::u16string& text, TCHAR** binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::u16string& text, std::u16string& binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(BSTR* text, char** out, std::int32_t codePage, DWORD flags);  // -10002 when out set
  std::int32_t UTF16_2_CP(BSTR* text, std::string& out, std::int32_t codePage, DWORD flags);
  // Narrow text in: widened byte for byte first.
  std::int32_t UTF16_2_CP(const char* text, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const char* text, std::string& out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::string& text, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::string& text, std::string& out, std::int32_t codePage, DWORD flags);
  // Narrow text in, binary wide text out. The string outputs are not cleared first.
  std::int32_t UTF16_2_CP(const char* text, TCHAR** binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const char* text, std::u16string& binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::string& text, TCHAR** binary, std::int32_t codePage, DWORD flags);
  std::int32_t UTF16_2_CP(const std::string& text, std::u16string& binary, std::int32_t codePage, DWORD flags);

  // Short forms, flags 0.
  std::int32_t CP_2_UTF8(const std::string& text, std::string& out, std::int32_t codePage);
  std::int32_t CP_2_UTF8(const char* text, char** out, std::int32_t codePage);
  std::int32_t CP_2_UTF8(const char* text, std::string& out, std::int32_t codePage);
  std::int32_t CP_2_UTF8(const TCHAR* binary, std::string& out, std::int32_t codePage);
  std::int32_t UTF8_2_CP(const std::string& text, std::string& out, std::int32_t codePage);
  std::int32_t UTF8_2_CP(const char* text, std::string& out, std::int32_t codePage);
  std::int32_t UTF8_2_CP(const TCHAR* text, std::string& out);
  std::int32_t UTF8_2_UTF16(const std::string& text, std::u16string& out);
  std::int32_t UTF8_2_UTF16(const char* text, std::u16string& out);
  std::int32_t UTF8_2_UTF16(const std::u16string& binary, std::u16string& out);
  std::int32_t UTF8_2_UTF16(const TCHAR* binary, std::u16string& out);
  std::int32_t UTF8_2_UTF16(BSTR* binary, TCHAR** out);
  std::int32_t UTF8_2_UTF16(BSTR* binary, std::u16string& out);
  std::int32_t UTF16_2_UTF8(const std::u16string& text, std::string& out);
  std::int32_t UTF16_2_UTF8(const TCHAR* text, std::string& out);

  // Binary wide text: each character one byte value.
  std::int32_t BinaryByte2BinaryWide(const char* text, TCHAR** out, std::int32_t* count);
  std::int32_t BinaryByte2BinaryWide(const TCHAR* text, TCHAR** out, std::int32_t* count);  // low, high byte
  std::int32_t BinaryWide2BinaryByte(const TCHAR* text, char** out, std::int32_t* count);

  // Byte-order marks: 3 UTF-8, 1 UTF-16 LE, 2 UTF-16 BE, 0 none, -1 null.
  char* Add_UTF8_BOM(const char* text);
  TCHAR* Add_UTF16_BOM_LE(const TCHAR* text);
  TCHAR* Add_UTF16_BOM_BE(const TCHAR* text);
  std::int32_t Check_UTF8_BOM(const char* text);
  std::int32_t Check_UTF8_BOM(const TCHAR* text);  // U+00EF U+00BB U+00BF: the mark as binary wide text
  std::int32_t Check_UTF16_BOM(const char* text);
  std::int32_t Check_UTF16_BOM(const TCHAR* text);
  std::int32_t Check_BOM(const char* text);
  std::int32_t Check_BOM(const TCHAR* text);
  char* Remove_UTF8_BOM(const char* text);
  TCHAR* Remove_UTF8_BOM(const TCHAR* text);
  char* Remove_UTF16_BOM_LE(const char* text);
  char* Remove_UTF16_BOM_BE(const char* text);
  char* Remove_UTF16_BOM(const char* text);
  char* Remove_BOM(const char* text);
  TCHAR* Remove_UTF16_BOM_LE(const TCHAR* text);
  TCHAR* Remove_UTF16_BOM_BE(const TCHAR* text);
  TCHAR* Remove_UTF16_BOM(const TCHAR* text);
  TCHAR* Remove_BOM(const TCHAR* text);

  // The display name of an encoding value; "UNDEFINED" for any value not known.
  const TCHAR* GetEncodingName(std::int32_t codePage);

  // The library's own UTF-8 (sequences of up to six bytes); they append, answer 0.
  std::int32_t UTF8Encode2BytesUnicode(std::vector<std::uint16_t> input, std::vector<std::uint8_t>& out);
  std::int32_t UTF8Encode4BytesUnicode(std::vector<std::uint32_t> input, std::vector<std::uint8_t>& out);
  std::int32_t UTF8Decode2BytesUnicode(std::vector<std::uint8_t> input, std::vector<std::uint16_t>& out);
  std::int32_t UTF8Decode4BytesUnicode(std::vector<std::uint8_t> input, std::vector<std::uint32_t>& out);


  // --- Trimming, replacing and removing -----------------------------------------
  // A blank is U+0020 alone; white space adds tab, LF, VT, FF and CR. Each answers
  // 0, or -10004 after an exception.
  std::int32_t TrimLeft(char* text);  // leading blanks, in place
  std::int32_t TrimLeft(TCHAR* text);
  std::int32_t TrimLeft(std::string& text);
  std::int32_t TrimLeft(std::u16string& text);
  // White space, then whole copies of the pattern; a null pattern empties the text.
  std::int32_t TrimLeft(std::string& text, const char* pattern);
  std::int32_t TrimLeft(std::u16string& text, const TCHAR* pattern);
  std::int32_t TrimLeft(std::string& text, char ch);
  std::int32_t TrimLeft(std::u16string& text, TCHAR ch);
  std::int32_t TrimRight(char* text);  // trailing blanks, in place
  std::int32_t TrimRight(TCHAR* text);
  std::int32_t TrimRight(std::string& text);
  std::int32_t TrimRight(std::u16string& text);
  // Trailing blanks, then trailing copies of the pattern's first character (never
  // the text's first character); a null pattern empties the text.
  std::int32_t TrimRight(std::string& text, const char* pattern);
  std::int32_t TrimRight(std::u16string& text, const TCHAR* pattern);
  std::int32_t TrimRight(std::string& text, char ch);
  std::int32_t TrimRight(std::u16string& text, TCHAR ch);
  // Every copy of the pattern removed; a new buffer when something is left. Out
  // must be null on entry.
  std::int32_t TrimRight(const char* text, const char* pattern, char** out);
  std::int32_t TrimRight(const TCHAR* text, const TCHAR* pattern, TCHAR** out);
  std::int32_t TrimRight(const char* text, const char* pattern, std::string& out);
  std::int32_t TrimRight(const TCHAR* text, const TCHAR* pattern, std::u16string& out);
  std::int32_t Trim(std::string& text, const char* pattern);
  std::int32_t Trim(std::u16string& text, const TCHAR* pattern);
  std::int32_t Trim(std::string& text, char ch);
  std::int32_t Trim(std::u16string& text, TCHAR ch);
  std::int32_t TrimAll(char* text);  // blanks at both ends
  std::int32_t TrimAll(TCHAR* text);
  std::int32_t TrimAll(std::string& text);
  std::int32_t TrimAll(std::u16string& text);
  std::int32_t TrimEOL(char* text);  // trailing CR and LF
  std::int32_t TrimEOL(TCHAR* text);
  std::int32_t TrimEOL(std::string& text);
  std::int32_t TrimEOL(std::u16string& text);
  std::int32_t ReplaceChar(TCHAR* text, TCHAR from, TCHAR to);
  std::int32_t ReplaceChar(std::u16string& text, TCHAR from, TCHAR to);
  std::int32_t RemoveChar(TCHAR* text, TCHAR ch);  // answers the number removed
  std::int32_t RemoveChar(std::u16string& text, TCHAR ch);
  // Every search replaced. The narrow forms search again where the inserted text
  // begins, the wide forms after it. A replacement holding the search goes in
  // through the marker "***!=&135*#xcvf***". The range forms edit characters
  // [start, end) only. A null text, search or replacement gives no buffer.
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, char** out);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, char** out,
                             std::int32_t& count);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::string& out);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::string& out,
                             std::int32_t& count);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, TCHAR** out);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, TCHAR** out,
                             std::int32_t& count);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                             std::u16string& out);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, std::u16string& out,
                             std::int32_t& count);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::int32_t start,
                             std::int32_t end, char** out, std::int32_t& count);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::int32_t start,
                             std::int32_t end, char** out);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::int32_t start,
                             std::int32_t end, std::string& out, std::int32_t& count);
  std::int32_t ReplaceString(const char* text, const char* search, const char* replacement, std::int32_t start,
                             std::int32_t end, std::string& out);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, std::int32_t start,
                             std::int32_t end, TCHAR** out, std::int32_t& count);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, std::int32_t start,
                             std::int32_t end, TCHAR** out);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, std::int32_t start,
                             std::int32_t end, std::u16string& out, std::int32_t& count);
  std::int32_t ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, std::int32_t start,
                             std::int32_t end, std::u16string& out);


  // --- Text editing -------------------------------------------------------------
  // printf-style into at most 20479 characters; "Format error" logged for an
  // empty or failed result. Wide formats follow kelv_format.h.
  std::string Format(const char* format, ...);
  std::u16string Format(const TCHAR* format, ...);
  // Ordinal UTF-16 comparison: -1, 0, 1; -10008 for a null text.
  std::int32_t Compare(const TCHAR* a, const TCHAR* b);
  std::int32_t Compare(const std::u16string& a, const std::u16string& b);
  std::int32_t CompareNoCase(const TCHAR* a, const TCHAR* b);  // letters compared in lower case
  std::int32_t CompareNoCase(const std::u16string& a, const std::u16string& b);
  // Appends the positions of the non-overlapping occurrences; -10003 for null.
  std::int32_t Find(const char* text, const char* search, std::deque<std::int32_t>& positions);
  std::int32_t Find(const TCHAR* text, const TCHAR* search, std::deque<std::int32_t>& positions);
  TCHAR* Lower(const TCHAR* text);  // a new buffer; null for null
  std::int32_t Lower(const std::u16string& in, std::u16string& out);
  std::u16string Lower(const std::u16string& text);
  TCHAR* Upper(const TCHAR* text);
  std::int32_t Upper(const std::u16string& in, std::u16string& out);
  std::u16string Upper(const std::u16string& text);
  // Field `index` (from 0) between separators; past the last an empty text; a
  // negative index the whole text (logged as an exception).
  std::u16string GetField(const TCHAR* separator, std::int32_t index, const TCHAR* text);
  std::u16string GetFieldByChar(TCHAR separator, std::int32_t index, const TCHAR* text);
  std::int32_t GetFieldCount(const TCHAR* separator, const TCHAR* text);
  std::int32_t GetFieldCountByChar(TCHAR separator, const TCHAR* text);
  // Pieces between separators, each trimmed of blanks, empty ones dropped; each a
  // new buffer for the caller. -10003 null text, -10008 empty text or separator 0.
  std::int32_t Split(const char* text, char separator, std::deque<char*>& pieces);
  std::int32_t Split(const TCHAR* text, TCHAR separator, std::deque<TCHAR*>& pieces);
  // Drive, folder, name and extension (without its dot); -10002 at 261 characters.
  std::int32_t SplitPath(const std::u16string& path, std::u16string& drive, std::u16string& folder,
                         std::u16string& name, std::u16string& extension);
  // Folder and name joined by "\" (kind 1) or "/" (kind 2).
  TCHAR* PathAdd(const TCHAR* folder, const TCHAR* name, int kind);
  std::u16string PathAdd(const std::u16string& folder, const std::u16string& name, int kind);
  static std::int32_t Max(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
  static std::uint32_t Max(std::uint32_t a, std::uint32_t b) { return a > b ? a : b; }
  static std::int32_t Min(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
  static std::uint32_t Min(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }
  void* AllocateMemory(size_t size, const TCHAR* caller);  // zero-filled; free with FreeMemory
  void FreeMemory(void** block, const TCHAR* caller);


  // --- Numbers, device addresses and escapes ------------------------------------
  // Numeric text: an optional "-" and digits ("-" alone counts); false for null or empty.
  bool IsNumeric(const std::string& text);
  bool IsNumeric(const std::string& text, const std::locale& locale);
  bool IsNumericString(const std::u16string& text);
  bool IsNumeric(const std::u16string& text, const std::locale& locale);
  bool IsNumeric(const char* text);
  bool IsNumeric(const char* text, const std::locale& locale);
  bool IsNumericChars(const TCHAR* text);
  bool IsNumeric(const TCHAR* text, const std::locale& locale);
  bool IsText7BitAscii(const std::u16string& text);
  // Upper-case hexadecimal, zero-padded to `width` digits; empty for text that is
  // not numeric. Answers 0.
  std::int32_t Decimal2Hex(const std::u16string& decimal, std::uint8_t width, std::u16string& hex);
  // strtoul rules in base 16, clamped to 32 bits; -10007 and 0 for an empty text.
  std::int32_t Hex2Decimal(const std::u16string& hex, std::uint32_t& value);
  std::int32_t Hex2Decimal(const std::u16string& hex, const std::locale& locale, std::uint32_t& value);
  // Truncated toward zero (after adding 0.5 with rounding), clamped to 32 bits.
  std::int32_t Double2Long(double value, bool rounding);
  std::int32_t Double2Long(double value, bool rounding, std::int32_t& out);
  // 192.168.001.010 <-> 192.168.1.10, in place; -10008 (text emptied) when it is
  // not four numeric groups of at most three digits.
  std::int32_t Orv2NormIPv4Address(std::string& address);
  std::int32_t Orv2NormIPv4Address(std::u16string& address);
  std::int32_t Norm2OrvIPv4Address(std::string& address);
  std::int32_t Norm2OrvIPv4Address(std::u16string& address);
  // Control characters as "<NUL>".."<US>", "<DEL>", the blank as "< >"; any other
  // character goes into out[0] alone. -10003 null out, -10001 room of 6 or less.
  std::int32_t ConvertNonPrintableChars(char ch, char* out, std::int32_t room);
  std::int32_t ConvertNonPrintableChars(char ch, TCHAR* out, std::int32_t room);  // bytes as Latin-1
  std::int32_t ConvertNonPrintableChars(TCHAR ch, TCHAR* out, std::int32_t room);
  // Whole texts with tokens; the zero-terminated forms name a byte-order mark first.
  std::int32_t ConvertNonPrintableString(const char* text, std::string& out);
  std::int32_t ConvertNonPrintableString(const char* text, std::u16string& out);
  std::int32_t ConvertNonPrintableString(const char* data, std::int32_t length, std::string& out);
  std::int32_t ConvertNonPrintableString(const TCHAR* data, std::int32_t length, std::u16string& out);
  // unit 2: `data` holds wide characters; unit 1: bytes; any other unit: nothing.
  std::int32_t ConvertNonPrintableString(const void* data, std::int32_t length, std::int32_t unit,
                                         std::u16string& out);
  std::int32_t ConvertNonPrintableString(const TCHAR* text, std::u16string& out);
  // "&gt;" "&lt;" "&quot;" "&apos;" "&amp;" to their characters, and back.
  std::int32_t ConvertText2XmlEntities(std::string& text);
  std::int32_t ConvertText2XmlEntities(std::u16string& text);
  std::int32_t ConvertXmlEntities2Text(std::string& text);
  std::int32_t ConvertXmlEntities2Text(std::u16string& text);

 protected:
  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CKelvTrace> m_pTrace;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;

 private:
  void InitVars();
  // The core conversions after the argument tests, under the lock.
  std::int32_t CoreToWide(const TCHAR* name, const char* text, TCHAR** out, std::int32_t codePage, DWORD flags);
  std::int32_t CoreToBytes(const TCHAR* name, const TCHAR* text, char** out, std::int32_t codePage, DWORD flags);
  std::int32_t SystemError(const TCHAR* name);
  template <typename Char>
  std::int32_t Locked(const TCHAR* name, int level, Char* text, void (*edit)(std::basic_string<Char>&));
  template <typename Char>
  std::int32_t ReplaceInto(const TCHAR* name, const Char* text, const Char* search, const Char* replacement,
                           std::int32_t start, std::int32_t end, bool range, Char** out, std::int32_t& count);
  static CUtilities* m_Instance;
};

}  // namespace nsKelvUtilities

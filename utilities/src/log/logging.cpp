// The log-file writer. The log file keeps its Windows-style name as the logger
// stores it; the platform file layer maps it to a native path when it is opened.
// Each line: open (create when missing), append under a byte-range lock, close.
#include "kelv/log/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "kelv/log/debuglogger.h"
#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

using nsKelvUtilities::TCHAR;
namespace codes = nsKelvUtilities;

namespace {

// Appends the logger's lines to the log file as UTF-8 and converts text between UTF-16, UTF-8 and
// code page 1252. Write2File drives the work: it opens the file, converts the line, locks the
// range, writes, closes, and moves a file that has grown too large to the backup name. Path, size
// limit and backup name come from the logger. The logger's critical section guards the descriptor
// and is entered again by the nested calls. Failures are reported to the debug output, since
// logging them would lead back here.
constexpr UINT kCpAnsi = 0;
constexpr UINT kCpWindows1252 = 1252;
constexpr UINT kCpUtf8 = 65001;

// Waits until the range is free and starts again when a signal interrupts the wait. These locks
// work between processes; threads of this process are kept apart by the critical section. F_UNLCK
// takes the same path to release.
bool LockRange(int fd, off_t start, off_t length, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = length;
  while (fcntl(fd, F_SETLKW, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// write may accept fewer bytes than asked, so the loop goes on from `done`: if 60 of 100 bytes
// were taken, the next call offers the last 40.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

}  // namespace

// Neither pointer is owned; the logger and its critical section must outlive this object.
CLogging::CLogging(nsKelvUtilities::CDebugLogger* logger, platform::CriticalSection* criticalSection)
    : m_pLogger(logger), m_CriticalSection(criticalSection) {
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  assert(m_CriticalSection != nullptr && "m_CriticalSection != NULL");
}

CLogging::~CLogging() { Close(); }

void CLogging::Write2OutputDebugString(const char* text) {
  if (!text || !*text) return;
  std::string out(text);
  if (out.find('\n') == std::string::npos) out += '\n';
  platform::debug_output(out);
}

void CLogging::Write2OutputDebugString(const TCHAR* text) {
  if (!text || !*text) return;
  std::string out = platform::utf16_to_utf8(text);
  if (out.find('\n') == std::string::npos) out += '\n';
  platform::debug_output(out);
}

std::int32_t CLogging::Open() {
  try {
    std::lock_guard lock(*m_CriticalSection);
    // Once the logger has supplied a path it is kept for later opens; while it is empty, each call
    // asks again.
    if (m_FilePathName.empty()) m_FilePathName = m_pLogger->GetFilePathNameText();
    // Releases a descriptor that is still open, which would leak when m_File is overwritten below.
    Close();
    if (m_FilePathName.empty()) {
      platform::set_last_error(ERROR_PATH_NOT_FOUND);
    } else {
      std::string native = platform::to_native_path(m_FilePathName);
      // The log folder may be written by others: nothing planted in the file's
      // place is followed or waited on.
      m_File = platform::open_owned_file(native.c_str(), O_RDWR | O_CREAT | O_APPEND | O_SYNC, 0644);
      if (m_File >= 0) {
        m_Refused.opened();
        return 0;
      }
      // Saved at once, because the calls that follow may change errno.
      const int err = errno;
      m_Refused.failed(native, err);
      if (platform::is_owned_file_refusal(err)) {
        platform::set_last_error(ERROR_ACCESS_DENIED);
      } else {
        platform::set_last_error_from_errno(err);
      }
    }
    std::u16string text;
    DWORD code = 0;
    // Reads back the error set in either branch above, so a missing path and a failed open are
    // reported the same way.
    GetLastError(text, code);
    Write2OutputDebugString(text.c_str());
    return std::int32_t(code);
  } catch (...) {
    Write2OutputDebugString("CLogging::Open(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

std::int32_t CLogging::Close() {
  if (m_File >= 0) {
    ::close(m_File);
    // Marks the file as closed, so that a repeated Close can't hit a descriptor number the system
    // has since given to another file.
    m_File = -1;
  }
  return 0;
}

std::int32_t CLogging::Write2File(int encoding, const TCHAR* line) {
  if (!line) return codes::KELV_NULL_ARGUMENT;
  try {
    std::lock_guard lock(*m_CriticalSection);
    Open();
    // -1 stands for no usable file, and 0 for an empty one, whose first line gets the UTF-8
    // marker.
    off_t oldEnd = m_File >= 0 ? ::lseek(m_File, 0, SEEK_END) : -1;
    std::string utf8;
    // Done before locking, because the byte length of the converted line sets the length of the
    // locked range.
    std::int32_t converted = Convert(encoding, line, utf8, oldEnd == 0);
    if (converted == 0 && oldEnd >= 0) {
      bool ok = LockRange(m_File, oldEnd, off_t(utf8.size()), F_WRLCK);
      ok = ok && WriteAll(m_File, utf8);
      // The unlock stands left of `&&` so that it runs even after a failed write, while `ok` keeps
      // the earlier failure.
      ok = LockRange(m_File, oldEnd, off_t(utf8.size()), F_UNLCK) && ok;
      if (ok) {
        off_t newEnd = ::lseek(m_File, 0, SEEK_END);
        Close();
        // Checked after the write, so the line that passes the limit still goes into the backup.
        // With a limit of 100000, a file of exactly 100000 bytes stays and one of 100001 is moved;
        // the next line then starts a new file.
        if (off_t(m_pLogger->GetMaxFileSize()) < newEnd) {
          // One backup generation, "<folder><name without extension>.backup"; a failed
          // move leaves the file in place and is tried again after the next line.
          std::u16string backup =
              m_pLogger->GetFilePathText() + m_pLogger->GetFileNameWithoutExtensionText() + u".backup";
          platform::move_file(m_FilePathName, backup,
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
        }
        return 0;
      }
    }
    Close();
    Write2OutputDebugString("CLogging::Write2File(): Error");
    return converted;
  } catch (...) {
    Close();
    Write2OutputDebugString("CLogging::Write2File(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

// Empty text returns KELV_EMPTY_TEXT before the marker step, so a marker is never written without
// text behind it.
std::int32_t CLogging::Convert(int encoding, const TCHAR* text, std::string& utf8, bool withBom) {
  if (!text) return codes::KELV_INVALID_ARGUMENT;
  if (encoding == codes::KELV_NO_ENCODING) {
    Write2OutputDebugString("CLogging::Convert(): Im sorry, there is no text encoding set for the logger");
    return codes::KELV_NO_ENCODING;
  }
  try {
    std::lock_guard lock(*m_CriticalSection);
    // Every other encoding is taken as wide text too: the logger's lines are wide.
    std::int32_t result = UTF16_2_UTF8(text, utf8, 0);
    if (result == 0 && withBom) {
      std::unique_ptr<char[]> marked(Add_UTF8_BOM(utf8.c_str()));
      // The length is given explicitly to count the 3 marker bytes: 10 bytes of text become 13.
      // The array came from new[], hence the unique_ptr to char[].
      utf8.assign(marked.get(), utf8.size() + 3);
    }
    return result;
  } catch (...) {
    Write2OutputDebugString("CLogging::Convert(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

std::int32_t CLogging::GetLastError(std::u16string& text, DWORD& code) {
  try {
    code = platform::last_error();
    text = platform::cp1252_to_utf16(platform::error_text(code));
    return 0;
  } catch (...) {
    Write2OutputDebugString("CLogging::GetLastError(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

// Stores the code as the last error first, because GetLastError takes both code and text from
// there. The caller gets this system code back, not one of the KELV values.
std::int32_t CLogging::ReportConversionFailure(DWORD code) {
  platform::set_last_error(code);
  std::u16string text;
  GetLastError(text, code);
  Write2OutputDebugString(text.c_str());
  return std::int32_t(code);
}

// The unnamed last argument has no effect. Null and empty text give different codes and leave
// `result` unchanged.
std::int32_t CLogging::UTF16_2_UTF8(const TCHAR* text, std::string& result, DWORD) {
  if (!text) return codes::KELV_INVALID_ARGUMENT;
  if (!*text) return codes::KELV_EMPTY_TEXT;
  try {
    result = platform::utf16_to_utf8(text);  // surrogate pairs become one 4-byte sequence
    return 0;
  } catch (...) {
    Write2OutputDebugString("CLogging::UTF16_2_UTF8(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

// Code page 0 is treated as 1252. A page other than 0, 1252 and 65001 ends in
// ERROR_INVALID_PARAMETER.
std::int32_t CLogging::CP_2_UTF16(const char* bytes, UINT codePage, std::u16string& result, DWORD) {
  if (!bytes) return codes::KELV_INVALID_ARGUMENT;
  if (!*bytes) return codes::KELV_EMPTY_TEXT;
  try {
    if (codePage == kCpUtf8) {
      result = platform::utf8_to_utf16(bytes);
    } else if (codePage == kCpAnsi || codePage == kCpWindows1252) {
      result = platform::cp1252_to_utf16(bytes);
    } else {
      return ReportConversionFailure(ERROR_INVALID_PARAMETER);
    }
    return 0;
  } catch (...) {
    Write2OutputDebugString("CLogging::CP_2_UTF16(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

std::int32_t CLogging::UTF16_2_CP(const TCHAR* text, std::string& result, UINT codePage, DWORD) {
  if (!text) return codes::KELV_INVALID_ARGUMENT;
  if (!*text) return codes::KELV_EMPTY_TEXT;
  try {
    if (codePage == kCpUtf8) {
      result = platform::utf16_to_utf8(text);
    } else if (codePage == kCpAnsi || codePage == kCpWindows1252) {
      result = platform::utf16_to_cp1252(text);
    } else {
      return ReportConversionFailure(ERROR_INVALID_PARAMETER);
    }
    return 0;
  } catch (...) {
    Write2OutputDebugString("CLogging::UTF16_2_CP(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

// Goes through UTF-16 as the middle step, and targetCodePage decides the encoding of the result. A
// failure of the first step is returned as it is, and the second step is skipped.
std::int32_t CLogging::CP_2_UTF8(const char* bytes, std::string& result, UINT sourceCodePage, UINT targetCodePage) {
  if (!bytes) return codes::KELV_INVALID_ARGUMENT;
  if (!*bytes) return codes::KELV_EMPTY_TEXT;
  try {
    std::u16string wide;
    std::int32_t rc = CP_2_UTF16(bytes, sourceCodePage, wide, 0);
    if (rc != 0) return rc;
    return UTF16_2_CP(wide.c_str(), result, targetCodePage, 0);
  } catch (...) {
    Write2OutputDebugString("CLogging::CP_2_UTF8(): Exception");
    return codes::KELV_EXCEPTION;
  }
}

char* CLogging::Add_UTF8_BOM(const char* bytes) {
  if (!bytes) return nullptr;
  size_t n = std::strlen(bytes);
  // 3 marker bytes, the text and a terminator: 5 bytes of text take 9. The caller frees the array
  // with delete[].
  char* out = new char[n + 4]();
  out[0] = char(0xEF);
  out[1] = char(0xBB);
  out[2] = char(0xBF);
  std::memcpy(out + 3, bytes, n);
  return out;
}

// Formatting, comparing, searching, case, fields, splitting and paths.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "kelv/core/utilities.h"
#include "kelv/kelv_format.h"
#include "kelv/kelv_operation.h"
#include "platform/text.h"
#include "text_algorithms.h"

namespace nsKelvUtilities {

namespace {
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op
// Counted in characters of the text's own type, without a terminator; longer results are cut, not
// refused.
constexpr size_t kFormatLimit = 20479;
constexpr const TCHAR* kFormat = KELV_NAME(u"Format");

// Format: the text `make` formats, under the utilities' lock, cut at the limit;
// an empty one is logged as a format error.
template <typename Text, typename Make>
Text FormatLocked(CKelvCriticalSection& lock, CDebugLogger* logger, Make make) {
  // Lives outside the lambda because the lambda's return value is the status of the locked
  // operation, not the text.
  Text text;
  KelvLockedOperation(lock, logger, kFormat, [&] {
    text = make();
    if (text.size() > kFormatLimit) text.resize(kFormatLimit);
    // Empty output counts as an error even when it is legitimate, such as "%s" given an empty
    // text; the caller still gets the empty string.
    if (text.empty())
      logger->Print(KELV_LEVEL_ERROR, kFormat, u"Format error >%ld<, errno define in ERRNO.H", std::int32_t(0));
    return 0;
  });
  return text;
}
}  // namespace

// The arguments must match the format, as with printf. The lambda uses args by reference and runs
// before va_end, so the list is still valid while it is read; a null format returns before the
// list is opened.
std::string CUtilities::Format(const char* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::string text = FormatLocked<std::string>(*m_pCriticalSection, m_pLogger, [&] { return platform::vformat(format, args); });
  va_end(args);
  return text;
}

std::u16string CUtilities::Format(const TCHAR* format, ...) {
  if (!format) return {};
  va_list args;
  va_start(args, format);
  std::u16string text = FormatLocked<std::u16string>(*m_pCriticalSection, m_pLogger, [&] { return KelvVFormat(format, args); });
  va_end(args);
  return text;
}

namespace {
// The library's compare promises just the sign of its result, so it is reduced here to -1, 0 or 1.
std::int32_t Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

std::int32_t CUtilities::Compare(const TCHAR* a, const TCHAR* b) {
  if (!a || !b) return KELV_INVALID_ARGUMENT;
  std::int32_t result = 0;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Compare"), [&] {
    // Compares code unit by code unit, not by language rules: u"ab" against u"abc" gives -1, and
    // u"b" against u"abc" gives 1.
    result = Sign(std::u16string_view(a).compare(b));
    return 0;
  });
  return result;
}

std::int32_t CUtilities::Compare(const std::u16string& a, const std::u16string& b) {
  // Passing c_str() means that characters after an embedded zero take no part in the comparison.
  return Compare(a.c_str(), b.c_str());
}

std::int32_t CUtilities::CompareNoCase(const TCHAR* a, const TCHAR* b) {
  if (!a || !b) return KELV_INVALID_ARGUMENT;
  std::int32_t result = 0;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"CompareNoCase"), [&] {
    // Both sides are lowered into the same form first, so u"ABC" and u"abc" give 0; letters
    // outside ASCII keep their case and still differ.
    result = Sign(platform::ascii_lower(std::u16string_view(a)).compare(platform::ascii_lower(std::u16string_view(b))));
    return 0;
  });
  return result;
}

std::int32_t CUtilities::CompareNoCase(const std::u16string& a, const std::u16string& b) {
  return CompareNoCase(a.c_str(), b.c_str());
}

namespace {
template <typename Char>
void FindAll(const Char* text, const Char* search, std::deque<std::int32_t>& positions) {
  std::basic_string_view<Char> t(text), s(search);
  if (s.empty()) return;  // an empty search finds nothing
  // The search resumes behind each match, so matches do not overlap: "aa" in "aaaa" gives 0 and 2,
  // not 1. Positions count from zero and are added to whatever the deque already holds.
  for (size_t at = t.find(s); at != std::basic_string_view<Char>::npos; at = t.find(s, at + s.size()))
    positions.push_back(std::int32_t(at));
}

// Find: every place of `search` in `text` under the utilities' lock.
template <typename Char>
std::int32_t FindLocked(CKelvCriticalSection& lock, CDebugLogger* logger, const Char* text, const Char* search,
                        std::deque<std::int32_t>& positions) {
  if (!text || !search) {
    // Only a null argument empties the deque; a search that finds nothing leaves earlier entries
    // in place.
    positions.clear();
    return KELV_NULL_ARGUMENT;
  }
  return KelvLockedOperation(lock, logger, KELV_NAME(u"Find"), [&] {
    FindAll(text, search, positions);
    return 0;
  });
}
}  // namespace

std::int32_t CUtilities::Find(const char* text, const char* search, std::deque<std::int32_t>& positions) {
  return FindLocked(*m_pCriticalSection, m_pLogger, text, search, positions);
}

std::int32_t CUtilities::Find(const TCHAR* text, const TCHAR* search, std::deque<std::int32_t>& positions) {
  return FindLocked(*m_pCriticalSection, m_pLogger, text, search, positions);
}

namespace {
// Case in the C locale: the ASCII letters.
TCHAR* CaseCopy(CUtilities& u, const TCHAR* text, bool lower) {
  size_t length = std::char_traits<TCHAR>::length(text);
  // One place more than the text needs, on top of the one the allocator adds, so the copy is
  // terminated without writing a zero.
  TCHAR* out = u.AllocateEmptyTcharBuffer(std::uint32_t(length + 1));
  if (!out) return nullptr;
  for (size_t i = 0; i < length; ++i) out[i] = lower ? platform::ascii_lower(text[i]) : platform::ascii_upper(text[i]);
  return out;
}

// Lower and Upper of a text: a new buffer made under the utilities' lock.
TCHAR* CaseCopyLocked(CUtilities& u, CKelvCriticalSection& lock, CDebugLogger* logger, const TCHAR* name,
                      const TCHAR* text, bool lower) {
  if (!text) return nullptr;
  TCHAR* out = nullptr;
  KelvLockedOperation(lock, logger, name, [&] {
    out = CaseCopy(u, text, lower);
    return 0;
  });
  return out;
}

// Lower and Upper of a string: the copy through the buffer form.
void CaseInto(CUtilities& u, const std::u16string& in, std::u16string& out, bool lower) {
  // The copy is needed because in and out may be the same string, which the clear below would
  // empty before it was read.
  std::u16string input = in;
  out.clear();
  if (input.empty()) return;
  // Goes through the public pointer forms, which take the lock again while the string form already
  // holds it; this depends on a lock the same thread may enter more than once.
  TCHAR* buffer = lower ? u.Lower(input.c_str()) : u.Upper(input.c_str());
  if (buffer) out.assign(buffer);
  u.FreeBuffer(&buffer);
}
}  // namespace

// Returns a new buffer that the caller frees with FreeBuffer; the source text is not changed, and
// null gives null.
TCHAR* CUtilities::Lower(const TCHAR* text) {
  return CaseCopyLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Lower"), text, true);
}

TCHAR* CUtilities::Upper(const TCHAR* text) {
  return CaseCopyLocked(*this, *m_pCriticalSection, m_pLogger, KELV_NAME(u"Upper"), text, false);
}

std::int32_t CUtilities::Lower(const std::u16string& in, std::u16string& out) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Lower"), [&] {
    CaseInto(*this, in, out, true);
    return 0;
  });
}

std::int32_t CUtilities::Upper(const std::u16string& in, std::u16string& out) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Upper"), [&] {
    CaseInto(*this, in, out, false);
    return 0;
  });
}

// Calls the two-string form and drops its status, so a failure to get a buffer is seen as an empty
// string.
std::u16string CUtilities::Lower(const std::u16string& text) {
  std::u16string out;
  Lower(text, out);
  return out;
}

std::u16string CUtilities::Upper(const std::u16string& text) {
  std::u16string out;
  Upper(text, out);
  return out;
}

std::u16string CUtilities::GetField(const TCHAR* separator, std::int32_t index, const TCHAR* text) {
  if (!separator || !text) return {};
  std::u16string field;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"GetField"), [&]() -> std::int32_t {
    std::u16string_view t(text), s(separator);
    if (index < 0) {
      // The whole text is stored before the throw, so it is kept in field if KelvLockedOperation
      // absorbs the exception.
      field = t;
      throw std::out_of_range("field");
    }
    // An empty separator would match at every position without moving on, so the text is treated
    // as one field: index 0 gives all of it, a higher index gives nothing.
    if (s.empty()) {
      if (index == 0) field = t;
      return 0;
    }
    size_t begin = 0;
    // Skips index separators. For u"a;b;c" and index 1 the first match is at 1, so begin becomes
    // 2; the next match at 3 ends the field, giving u"b". Running out of separators returns an
    // empty string, the same as an empty field.
    for (std::int32_t i = 0; i < index; ++i) {
      size_t at = t.find(s, begin);
      if (at == std::u16string_view::npos) return 0;
      begin = at + s.size();
    }
    size_t end = t.find(s, begin);
    // The last field has no separator behind it and runs to the end of the text.
    field = t.substr(begin, end == std::u16string_view::npos ? std::u16string_view::npos : end - begin);
    return 0;
  });
  return field;
}

std::u16string CUtilities::GetFieldByChar(TCHAR separator, std::int32_t index, const TCHAR* text) {
  // GetField expects a terminated text, so the character is given a zero behind it. A separator of
  // 0 thus becomes the empty separator.
  TCHAR s[2] = {separator, 0};
  return GetField(s, index, text);
}

std::int32_t CUtilities::GetFieldCount(const TCHAR* separator, const TCHAR* text) {
  if (!separator || !text) return 1;
  std::deque<std::int32_t> positions;
  Find(text, separator, positions);
  // One more than the number of separators, so empty fields count: u"a;;b" has 3. An empty text,
  // or an empty separator, gives 1.
  return std::int32_t(positions.size()) + 1;
}

std::int32_t CUtilities::GetFieldCountByChar(TCHAR separator, const TCHAR* text) {
  TCHAR s[2] = {separator, 0};
  return GetFieldCount(s, text);
}

namespace {
// Cuts the text at a single character into separately allocated pieces. Blank pieces are dropped,
// so " a ; ;b" gives "a" and "b", and the positions do not match the indexes of GetField.
template <typename Char>
std::int32_t SplitInto(CUtilities& u, const Char* text, Char separator, std::deque<Char*>& pieces) {
  std::basic_string<Char> copy(text);
  textalgo::TrimRightBlanks(copy);
  textalgo::TrimLeftBlanks(copy);
  // A text of spaces alone is reported by exception, while one made of separators alone passes and
  // adds no pieces.
  if (copy.empty()) throw std::out_of_range("blank text");
  std::deque<Char*> found;
  auto take = [&](std::basic_string<Char> piece) {
    textalgo::TrimRightBlanks(piece);
    textalgo::TrimLeftBlanks(piece);
    if (piece.empty()) return;
    Char* buffer;
    // Chosen at compile time, because each character type has its own allocator and the other
    // branch would not compile for it.
    if constexpr (sizeof(Char) == 1) {
      buffer = u.AllocateEmptyCharBuffer(std::uint32_t(piece.size()));
    } else {
      buffer = u.AllocateEmptyWcharBuffer(std::uint32_t(piece.size()));
    }
    if (!buffer) return;
    std::memcpy(buffer, piece.data(), piece.size() * sizeof(Char));
    found.push_back(buffer);
  };
  size_t begin = 0;
  for (size_t i = 0; i < copy.size(); ++i) {
    if (copy[i] == separator) {
      take(copy.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  // Takes the piece behind the last separator. For "a,b," begin is already 4, the full length, so
  // nothing is left to take.
  if (begin < copy.size()) take(copy.substr(begin));
  // Pieces are appended in one go after the scan, so entries already in the deque stay in front.
  // The caller owns the new buffers and frees each with FreeBuffer.
  pieces.insert(pieces.end(), found.begin(), found.end());
  return 0;
}
}  // namespace

std::int32_t CUtilities::Split(const char* text, char separator, std::deque<char*>& pieces) {
  if (!text) return KELV_NULL_ARGUMENT;
  // A zero separator is refused because it cannot occur inside a terminated text.
  if (!*text || separator == 0) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Split"),
                             [&] { return SplitInto(*this, text, separator, pieces); });
}

std::int32_t CUtilities::Split(const TCHAR* text, TCHAR separator, std::deque<TCHAR*>& pieces) {
  if (!text) return KELV_NULL_ARGUMENT;
  if (!*text || separator == 0) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"Split"),
                             [&] { return SplitInto(*this, text, separator, pieces); });
}

std::int32_t CUtilities::SplitPath(const std::u16string& path, std::u16string& drive, std::u16string& folder,
                                   std::u16string& name, std::u16string& extension) {
  // Refused before the outputs are cleared, so a path of 261 characters or more leaves them as
  // they were; 260 still passes.
  if (path.size() >= 261) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"SplitPath"), [&] {
    // The path must not be the same string as one of the outputs, since it is read only after this
    // clearing.
    drive.clear(), folder.clear(), name.clear(), extension.clear();
    std::u16string_view rest(path);
    std::u16string d, f, n, e;
    if (rest.size() >= 2 && rest[1] == u':') {
      d = rest.substr(0, 2);
      rest.remove_prefix(2);
    }
    // The folder keeps its last slash. u"C:\\dir\\file.tar.gz" splits into u"C:", u"\\dir\\",
    // u"file.tar" and u".gz", whose dot goes at the end.
    size_t slash = rest.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) {
      f = rest.substr(0, slash + 1);
      rest.remove_prefix(slash + 1);
    }
    // Searched after the folder is taken off, so a dot in a folder name does not start an
    // extension. A name such as u".profile" has its dot first and leaves the name part empty.
    size_t dot = rest.find_last_of(u'.');
    if (dot != std::u16string_view::npos) {
      e = rest.substr(dot);
      rest = rest.substr(0, dot);
    }
    n = rest;
    // The rooms of the system's splitter: a part that does not fit gives no parts.
    if (f.size() > 255 || n.size() > 255 || e.size() > 255) return 0;
    drive = d, folder = f, name = n, extension = e;
    TrimLeft(extension, u".");
    return 0;
  });
}

TCHAR* CUtilities::PathAdd(const TCHAR* folder, const TCHAR* name, int kind) {
  const TCHAR* pathAdd = KELV_NAME(u"PathAdd");
  TCHAR* out = nullptr;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, pathAdd, [&] {
    std::u16string separator;
    // Kind 1 joins with a backslash and 2 with a slash; another kind is logged and the parts are
    // joined with nothing between them.
    if (kind == 1) separator = u"\\";
    else if (kind == 2) separator = u"/";
    else m_pLogger->Print(KELV_LEVEL_ERROR, pathAdd, u"You reached a point where you should never be");
    std::u16string base = folder ? folder : u"";
    // Separators at the end of the folder come off before one is put back, so u"dir/" and u"a"
    // with kind 2 give u"dir/a".
    if (!base.empty()) TrimRight(base, separator.c_str());
    // An empty or null folder gives the name alone, without a separator in front that would make
    // it look rooted.
    std::u16string joined = base.empty() ? std::u16string(name ? name : u"") : base + separator + (name ? name : u"");
    out = AllocateEmptyTcharBuffer(std::uint32_t(joined.size()));
    if (out) std::memcpy(out, joined.data(), joined.size() * sizeof(TCHAR));
    return 0;
  });
  return out;
}

// Copies the pointer form's buffer into a string and frees it, so this caller has nothing to
// release.
std::u16string CUtilities::PathAdd(const std::u16string& folder, const std::u16string& name, int kind) {
  TCHAR* buffer = PathAdd(folder.c_str(), name.c_str(), kind);
  std::u16string result = buffer ? std::u16string(buffer) : std::u16string();
  FreeBuffer(&buffer);
  return result;
}

void* CUtilities::AllocateMemory(size_t size, const TCHAR* caller) {
  // A size of 0 is raised to 1, because calloc may answer null for 0 and null is to mean out of
  // memory. The block comes from calloc, so it goes back through FreeMemory, not through
  // FreeBuffer, which uses delete[].
  void* block = std::calloc(size ? size : 1, 1);
  if (!block && m_pLogger) m_pLogger->Print(KELV_LEVEL_ERROR, caller ? caller : u"", u"Exception");
  return block;
}

void CUtilities::FreeMemory(void** block, const TCHAR*) {
  if (block && *block) {
    std::free(*block);
    *block = nullptr;
  }
}

}  // namespace nsKelvUtilities

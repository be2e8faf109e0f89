// Trimming, replacing and removing characters and texts.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/kelv_operation.h"
#include "text_algorithms.h"

namespace nsKelvUtilities {

namespace {
// Trims, replaces and removes characters in narrow and UTF-16 text, working inside
// KelvLockedOperation under the object's critical section. In-place edits go through Locked, which
// copies the text into a string, runs an edit function on it and writes the result back. Results
// in a new buffer come from RemoveInto or ReplaceInto, and a caller of the pointer forms then owns
// that buffer. String overloads such as those of ReplaceString wrap the pointer forms and release
// the temporary buffer themselves. The return value is a status with 0 for success, except for
// RemoveChar, which returns a count.
#define KELV_NAME(op) u"nsKelvUtilities::CUtilities::" op
using namespace textalgo;

// Null becomes an empty string, because building a basic_string from a null pointer is undefined.
template <typename Char>
std::basic_string<Char> Text(const Char* p) {
  return p ? std::basic_string<Char>(p) : std::basic_string<Char>();
}
// Lets the single-character overloads reuse the pattern overloads. They pass c_str() of this
// temporary, which lives until the call that uses it has returned.
template <typename Char>
std::basic_string<Char> One(Char c) {
  return std::basic_string<Char>(1, c);
}
}  // namespace

// Edits a zero-terminated text in place through `edit`; the result is never longer.
template <typename Char>
std::int32_t CUtilities::Locked(const TCHAR* name, int level, Char* text, void (*edit)(std::basic_string<Char>&)) {
  // Null text counts as nothing to do and is answered before the lock is taken.
  if (!text) return 0;
  return KelvLockedOperation(
      *m_pCriticalSection, m_pLogger, name,
      [&] {
        std::basic_string<Char> s(text);
        edit(s);
        // The extra character is the terminator, which is what shortens the text for the caller.
        // The capacity behind text is unknown here, so an edit that lengthened s would write past
        // its end. When "  ab" becomes "ab", three characters are written over the five that were
        // there.
        std::memmove(text, s.c_str(), (s.size() + 1) * sizeof(Char));
        return 0;
      },
      level);
}

// Generates four overloads for one operation. The pointer forms call Locked with fn for their
// character type, and the string forms run the pointer form on a copy. A pointer form cannot
// change the size of a string, so the result is read back through c_str() up to its terminator,
// which also drops whatever follows an embedded zero. An empty string returns 0 without locking.
#define KELV_IN_PLACE(Op, level, fn)                                                                   \
  std::int32_t CUtilities::Op(char* text) { return Locked<char>(KELV_NAME(u## #Op), level, text, fn<char>); } \
  std::int32_t CUtilities::Op(TCHAR* text) { return Locked<TCHAR>(KELV_NAME(u## #Op), level, text, fn<TCHAR>); } \
  std::int32_t CUtilities::Op(std::string& text) {                                                     \
    if (text.empty()) return 0;                                                                        \
    std::string copy = text;                                                                           \
    std::int32_t r = Op(copy.data());                                                                  \
    text.assign(copy.c_str());                                                                         \
    return r;                                                                                          \
  }                                                                                                    \
  std::int32_t CUtilities::Op(std::u16string& text) {                                                  \
    if (text.empty()) return 0;                                                                        \
    std::u16string copy = text;                                                                        \
    std::int32_t r = Op(copy.data());                                                                  \
    text.assign(copy.c_str());                                                                         \
    return r;                                                                                          \
  }

namespace {
// Locked accepts a single edit function, so the two trims are joined here and TrimAll does both
// under one lock.
template <typename Char>
void BothEnds(std::basic_string<Char>& s) {
  TrimRightBlanks(s);
  TrimLeftBlanks(s);
}
}  // namespace

// The last argument must be the bare name of a function template, since the macro itself appends
// the character type to it.
KELV_IN_PLACE(TrimLeft, KELV_LEVEL_DEBUG, TrimLeftBlanks)
KELV_IN_PLACE(TrimRight, KELV_LEVEL_DEBUG, TrimRightBlanks)
KELV_IN_PLACE(TrimAll, KELV_LEVEL_ERROR, BothEnds)
KELV_IN_PLACE(TrimEOL, KELV_LEVEL_ERROR, TrimEol)

std::int32_t CUtilities::TrimLeft(std::string& text, const char* pattern) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimLeft"), [&] {
    // A null pattern empties the text instead of leaving it as it was. The string is edited
    // directly, without the copy used by the macro forms, because it can adjust its own size.
    if (text.empty() || !pattern) text.clear();
    else TrimLeftPattern(text, Text(pattern));
    return 0;
  });
}

std::int32_t CUtilities::TrimLeft(std::u16string& text, const TCHAR* pattern) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimLeft"), [&] {
    // Same rule as the narrow form: null clears, and only a real pattern reaches TrimLeftPattern.
    if (text.empty() || !pattern) text.clear();
    else TrimLeftPattern(text, Text(pattern));
    return 0;
  });
}

// The pattern overload does the locking, so none is needed here.
std::int32_t CUtilities::TrimLeft(std::string& text, char ch) { return TrimLeft(text, One(ch).c_str()); }
std::int32_t CUtilities::TrimLeft(std::u16string& text, TCHAR ch) { return TrimLeft(text, One(ch).c_str()); }

std::int32_t CUtilities::TrimRight(std::string& text, const char* pattern) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimRight"), [&] {
    // Null clears the text here too, so Trim with a null pattern ends with an empty text.
    if (text.empty() || !pattern) text.clear();
    else TrimRightPattern(text, Text(pattern));
    return 0;
  });
}

std::int32_t CUtilities::TrimRight(std::u16string& text, const TCHAR* pattern) {
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimRight"), [&] {
    if (text.empty() || !pattern) text.clear();
    else TrimRightPattern(text, Text(pattern));
    return 0;
  });
}

std::int32_t CUtilities::TrimRight(std::string& text, char ch) { return TrimRight(text, One(ch).c_str()); }
std::int32_t CUtilities::TrimRight(std::u16string& text, TCHAR ch) { return TrimRight(text, One(ch).c_str()); }

namespace {
// Hands a copy of text to RemoveEvery and returns what is left in a new buffer. An empty result
// returns 0 and leaves *out null, so callers must test the pointer and not the status. Both texts
// must be non-null, which the calling TrimRight overloads have checked.
template <typename Char>
std::int32_t RemoveInto(CUtilities& u, const Char* text, const Char* pattern, Char** out) {
  std::basic_string<Char> s(text);
  RemoveEvery(s, std::basic_string<Char>(pattern));
  if (s.empty()) return 0;
  // The choice has to be made at compile time: the two allocators serve different character types,
  // and the branch for the other type would not compile.
  if constexpr (sizeof(Char) == 1) {
    *out = u.AllocateEmptyCharBuffer(std::uint32_t(s.size()));
  } else {
    *out = u.AllocateEmptyWcharBuffer(std::uint32_t(s.size()));
  }
  // No terminator is copied. The string overloads read the buffer as zero-terminated text, so they
  // count on the allocator to leave a zero behind the last character.
  if (*out) std::memcpy(*out, s.data(), s.size() * sizeof(Char));
  return 0;
}
}  // namespace

// Unlike the two-argument forms, this one leaves text alone and works through RemoveEvery, not
// TrimRightPattern.
std::int32_t CUtilities::TrimRight(const char* text, const char* pattern, char** out) {
  // *out must be null on entry. A pointer that is already set is refused with 0, so a buffer the
  // caller still holds is not overwritten.
  if (!text || !pattern || !out || *out) return 0;
  return KelvLockedOperation(
      *m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimRight"), [&] { return RemoveInto(*this, text, pattern, out); },
      KELV_LEVEL_DEBUG);
}

std::int32_t CUtilities::TrimRight(const TCHAR* text, const TCHAR* pattern, TCHAR** out) {
  if (!text || !pattern || !out || *out) return 0;
  return KelvLockedOperation(
      *m_pCriticalSection, m_pLogger, KELV_NAME(u"TrimRight"), [&] { return RemoveInto(*this, text, pattern, out); },
      KELV_LEVEL_DEBUG);
}

std::int32_t CUtilities::TrimRight(const char* text, const char* pattern, std::string& out) {
  // Starts as null because the pointer form does nothing otherwise. If no characters remain, it
  // stays null and out keeps its earlier content.
  char* buffer = nullptr;
  std::int32_t result = TrimRight(text, pattern, &buffer);
  if (buffer) out.assign(buffer);
  FreeBuffer(&buffer);
  return result;
}

std::int32_t CUtilities::TrimRight(const TCHAR* text, const TCHAR* pattern, std::u16string& out) {
  TCHAR* buffer = nullptr;
  std::int32_t result = TrimRight(text, pattern, &buffer);
  if (buffer) out.assign(buffer);
  // By now out holds its own copy, so the buffer can go.
  FreeBuffer(&buffer);
  return result;
}

// Each half takes the lock for itself, so the pair is not one atomic step. A non-zero result from
// the left trim is returned at once and the right end stays as it was.
std::int32_t CUtilities::Trim(std::string& text, const char* pattern) {
  std::int32_t result = TrimLeft(text, pattern);
  return result != 0 ? result : TrimRight(text, pattern);
}
std::int32_t CUtilities::Trim(std::u16string& text, const TCHAR* pattern) {
  std::int32_t result = TrimLeft(text, pattern);
  return result != 0 ? result : TrimRight(text, pattern);
}
std::int32_t CUtilities::Trim(std::string& text, char ch) { return Trim(text, One(ch).c_str()); }
std::int32_t CUtilities::Trim(std::u16string& text, TCHAR ch) { return Trim(text, One(ch).c_str()); }

std::int32_t CUtilities::ReplaceChar(TCHAR* text, TCHAR from, TCHAR to) {
  if (!text) return 0;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"ReplaceChar"), [&] {
    // The loop stops at the terminator, so that is not replaced even when from is 0.
    for (TCHAR* p = text; *p; ++p)
      if (*p == from) *p = to;
    return 0;
  });
}

std::int32_t CUtilities::ReplaceChar(std::u16string& text, TCHAR from, TCHAR to) {
  if (text.empty()) return 0;
  std::u16string copy = text;
  std::int32_t result = ReplaceChar(copy.data(), from, to);
  // Reading back through c_str() means that a to of 0 cuts the text at the first match.
  text.assign(copy.c_str());
  return result;
}

std::int32_t CUtilities::RemoveChar(TCHAR* text, TCHAR ch) {
  if (!text) return 0;
  // Kept outside the lambda because the lambda returns a status, while this method returns the
  // number of characters removed.
  std::int32_t removed = 0;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, KELV_NAME(u"RemoveChar"), [&] {
    // Compacts in place: the write position never passes the read position, so no unread character
    // is lost. Removing '-' from "a-b-" writes a and b to the first two places, ends the text
    // there and counts 2.
    TCHAR* to = text;
    for (const TCHAR* p = text; *p; ++p) {
      if (*p == ch) ++removed;
      else *to++ = *p;
    }
    *to = 0;
    return 0;
  });
  return removed;
}

std::int32_t CUtilities::RemoveChar(std::u16string& text, TCHAR ch) {
  if (text.empty()) return 0;
  std::u16string copy = text;
  // The copy shrinks only up to its new terminator; the assignment below gives the string its real
  // length.
  std::int32_t removed = RemoveChar(copy.data(), ch);
  text.assign(copy.c_str());
  return removed;
}

// --- ReplaceString ----------------------------------------------------------------

template <typename Char>
std::int32_t CUtilities::ReplaceInto(const TCHAR* name, const Char* text, const Char* search,
                                     const Char* replacement, std::int32_t start, std::int32_t end, bool range,
                                     Char** out, std::int32_t& count) {
  // Set before the first check, so the count is defined on every return. The overloads without a
  // count parameter pass an uninitialised variable and depend on this.
  count = 0;
  if (!out) return KELV_INVALID_ARGUMENT;
  // Only a missing out is an error. A null text, search or replacement returns 0 and leaves *out
  // untouched.
  if (!text || !search || !replacement) return 0;
  // start is inclusive and end exclusive, so equal bounds select nothing.
  if (range && start >= end) return 0;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&]() -> std::int32_t {
    std::basic_string<Char> s(text);
    bool narrow = sizeof(Char) == 1;
    if (range) {
      // The sign is tested before the cast, which would turn a negative start into a huge value. A
      // start equal to the length passes and gives an empty middle.
      if (start < 0 || size_t(start) > s.size()) throw std::out_of_range("start");
      // An end beyond the text is clipped, not rejected.
      size_t stop = std::min(size_t(end), s.size());
      // ReplaceAll sees only this piece, so a match that crosses either bound is not found. For
      // "abcabc" with start 2 and end 9, stop is 6, the middle is "cabc" and the leading "ab" is
      // kept as it is.
      std::basic_string<Char> middle = s.substr(size_t(start), stop - size_t(start));
      count = ReplaceAll(middle, Text(search), Text(replacement), narrow);
      // stop is an offset into the text before replacement, so the tail must be taken from the old
      // s. The right side is complete before s is assigned.
      s = s.substr(0, size_t(start)) + middle + s.substr(stop);
      // Nothing left means no buffer; the ranged string overloads turn that into an empty out.
      if (s.empty()) return 0;
    } else {
      count = ReplaceAll(s, Text(search), Text(replacement), narrow);
    }
    Char* buffer;
    if constexpr (sizeof(Char) == 1) {
      buffer = AllocateEmptyCharBuffer(std::uint32_t(s.size()));
    } else {
      buffer = AllocateEmptyWcharBuffer(std::uint32_t(s.size()));
    }
    // count may already be non-zero on this path, although *out has not been set.
    if (!buffer) return KELV_EXCEPTION;
    std::memcpy(buffer, s.data(), s.size() * sizeof(Char));
    *out = buffer;
    return 0;
  });
}

namespace {
// Copies the result into out and frees the buffer. When no buffer came back, emptyWhenNone decides
// whether out is cleared or keeps its old content. The pointer is taken by reference so that
// FreeBuffer works on the caller's own variable.
template <typename Char, typename Str>
void TakeBuffer(CUtilities& u, Char*& buffer, Str& out, bool emptyWhenNone) {
  if (buffer) out.assign(buffer);
  else if (emptyWhenNone) out.clear();
  u.FreeBuffer(&buffer);
}
}  // namespace

std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement, char** out,
                                       std::int32_t& count) {
  // With range false, the two zero bounds are ignored and the whole text is searched.
  return ReplaceInto(KELV_NAME(u"ReplaceString"), text, search, replacement, 0, 0, false, out, count);
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement, char** out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, out, count);
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::string& out, std::int32_t& count) {
  char* buffer = nullptr;
  std::int32_t result = ReplaceString(text, search, replacement, &buffer, count);
  // The whole-text forms leave out as it was when there is no buffer, for example after a null
  // argument.
  TakeBuffer(*this, buffer, out, false);
  return result;
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::string& out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement, TCHAR** out,
                                       std::int32_t& count) {
  return ReplaceInto(KELV_NAME(u"ReplaceString"), text, search, replacement, 0, 0, false, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       TCHAR** out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::u16string& out, std::int32_t& count) {
  TCHAR* buffer = nullptr;
  std::int32_t result = ReplaceString(text, search, replacement, &buffer, count);
  TakeBuffer(*this, buffer, out, false);
  return result;
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::u16string& out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, out, count);
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::int32_t start, std::int32_t end, char** out, std::int32_t& count) {
  // range is true here, so the bounds are checked and applied even if both are 0, which selects
  // nothing.
  return ReplaceInto(KELV_NAME(u"ReplaceString"), text, search, replacement, start, end, true, out, count);
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::int32_t start, std::int32_t end, char** out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, start, end, out, count);
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::int32_t start, std::int32_t end, std::string& out,
                                       std::int32_t& count) {
  char* buffer = nullptr;
  std::int32_t result = ReplaceString(text, search, replacement, start, end, &buffer, count);
  // The ranged forms clear out when there is no buffer, so no earlier content is mistaken for a
  // result.
  TakeBuffer(*this, buffer, out, true);
  return result;
}
std::int32_t CUtilities::ReplaceString(const char* text, const char* search, const char* replacement,
                                       std::int32_t start, std::int32_t end, std::string& out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, start, end, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::int32_t start, std::int32_t end, TCHAR** out, std::int32_t& count) {
  return ReplaceInto(KELV_NAME(u"ReplaceString"), text, search, replacement, start, end, true, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::int32_t start, std::int32_t end, TCHAR** out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, start, end, out, count);
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::int32_t start, std::int32_t end, std::u16string& out,
                                       std::int32_t& count) {
  TCHAR* buffer = nullptr;
  std::int32_t result = ReplaceString(text, search, replacement, start, end, &buffer, count);
  // With start 5 and end 5 no buffer is made, so out becomes empty; it does not receive a copy of
  // text.
  TakeBuffer(*this, buffer, out, true);
  return result;
}
std::int32_t CUtilities::ReplaceString(const TCHAR* text, const TCHAR* search, const TCHAR* replacement,
                                       std::int32_t start, std::int32_t end, std::u16string& out) {
  std::int32_t count;
  return ReplaceString(text, search, replacement, start, end, out, count);
}

}  // namespace nsKelvUtilities

// The file filters and the extension list (see file_match.h).
#include "file_match.h"

#include <algorithm>

#include "platform/text.h"

namespace FileUtils {

namespace {

// Decides which found files an old-log deletion applies to, by last-write time, by extension or by
// both. ParseExtensionList turns the user's text into the lower-case list that CFileMatchExtension
// compares with, and CFileMatchDateAndExtension asks one filter of each kind.
bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// Returns a view into the caller's text, which must outlive it; text of white space alone becomes
// empty.
std::u16string_view trim(std::u16string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool CFileMatch::Match(const platform::FindData&) const { return true; }

bool CFileMatchDate::Match(const platform::FindData& entry) const {
  // A time of 0 (unreadable) is the earliest time and so always before the bound.
  std::time_t written = static_cast<std::time_t>(entry.last_write_unix_ms / 1000);
  // Division rounds towards zero, so times before 1970 need a step down: -1500 ms gives -1 and is
  // corrected to -2.
  if (entry.last_write_unix_ms < 0 && entry.last_write_unix_ms % 1000 != 0) --written;
  // A file written exactly at the bound does not match.
  return written < bound_;
}

bool CFileMatchExtension::Match(const platform::FindData& entry) const {
  if (extensions_.empty() || !CFileMatch::Match(entry)) return false;
  std::u16string_view name = entry.wname;
  std::size_t dot = name.rfind(u'.');
  // Only the last dot counts: "app.log.1" has the extension "1". A name without a dot gives an
  // empty extension, which no list from ParseExtensionList contains.
  std::u16string extension = dot == std::u16string_view::npos ? std::u16string() : platform::ascii_lower(name.substr(dot + 1));
  return std::find(extensions_.begin(), extensions_.end(), extension) != extensions_.end();
}

bool CFileMatchDateAndExtension::Match(const platform::FindData& entry) const {
  return date_.Match(entry) && extension_.Match(entry);
}

// Empty pieces are kept: "a;;b;" gives "a", "", "b" and "", and empty text gives one empty piece.
std::vector<std::u16string> SplitText(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::u16string> ParseExtensionList(std::u16string_view text) {
  std::vector<std::u16string> list;
  // " Log ; ;TXT" becomes "log" and "txt".
  for (const std::u16string& piece : SplitText(platform::ascii_lower(text), u';')) {
    std::u16string_view trimmed = trim(piece);
    if (!trimmed.empty()) list.emplace_back(trimmed);
  }
  return list;
}

}  // namespace FileUtils

// File filters for the old-log deletion: each answers one question about an entry
// a file search has just found.
#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace FileUtils {

// Matches every entry.
class CFileMatch {
 public:
  virtual ~CFileMatch() = default;
  virtual bool Match(const platform::FindData& entry) const;
};

// Matches entries last written before `bound` (seconds since 1970, UTC; the bound
// is a local calendar time turned into that count). A last-write time that cannot
// be read counts as the earliest time.
class CFileMatchDate : public CFileMatch {
 public:
  explicit CFileMatchDate(std::time_t bound) : bound_(bound) {}
  bool Match(const platform::FindData& entry) const override;

 private:
  std::time_t bound_;
};

// Matches entries whose name extension (the text after the last dot, lower case;
// empty when there is no dot) equals one of `extensions` (lower case, no dots).
// An empty list matches nothing.
class CFileMatchExtension : public CFileMatch {
 public:
  explicit CFileMatchExtension(std::vector<std::u16string> extensions) : extensions_(std::move(extensions)) {}
  bool Match(const platform::FindData& entry) const override;

 private:
  std::vector<std::u16string> extensions_;
};

class CFileMatchDateAndExtension : public CFileMatch {
 public:
  CFileMatchDateAndExtension(std::time_t bound, std::vector<std::u16string> extensions)
      : date_(bound), extension_(std::move(extensions)) {}
  bool Match(const platform::FindData& entry) const override;

 private:
  CFileMatchDate date_;
  CFileMatchExtension extension_;
};

// Splits `text` at every `separator`; the piece after the last one counts too.
std::vector<std::u16string> SplitText(std::u16string_view text, char16_t separator);
// The extension list of an edit's text: lower case, split at ";", each piece
// trimmed of white space, empty pieces dropped (dots are kept).
std::vector<std::u16string> ParseExtensionList(std::u16string_view text);

}  // namespace FileUtils

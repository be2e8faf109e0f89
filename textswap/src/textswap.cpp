// Textswap's run: copy argument 1 over every file of its name in the tree.
#include "textswap.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "console/debug_trace.h"
#include "platform/files.h"

namespace textswap {

bool Replacer::TakeName(const std::u16string& file, std::u16string* name) {
  // A relative path names the file from the current folder, which the walk
  // leaves: the source is made a full path first. A bare name counts only when
  // it names a file here.
  const bool bare = file.find_first_of(u"\\/") == std::u16string::npos;
  source_ = installtools::FullPath(file);
  const std::string native = platform::to_native_path(source_);
  struct stat st {};
  const bool exists = ::stat(native.c_str(), &st) == 0;
  if (bare && !exists) return false;
  const std::size_t cut = source_.find_last_of(source_.empty() || source_[0] != u'/' ? u"\\" : u"/");
  if (cut == std::u16string::npos) return false;
  // A device or a pipe as the new version would be copied without end or block
  // the run: only a regular file (or a link to one) is copied. A missing file
  // fails at each copy, as the trace then shows.
  if (exists && !S_ISREG(st.st_mode)) {
    installtools::DebugTrace(u"The new file is not a regular file: " + file);
    return false;
  }
  *name = source_.substr(cut + 1);
  return true;
}

// The source itself is never overwritten: not when the walk meets it under the
// same spelling, nor under another one (a relative or differently cased argument),
// since copying a file onto itself would destroy it.
bool Replacer::PassOver(const std::u16string& path) const {
  if (path == source_) return true;
  std::error_code ec;
  return std::filesystem::equivalent(platform::to_native_path(path), platform::to_native_path(source_), ec);
}

bool Replacer::Handle(const std::u16string& path) { return platform::copy_file(source_, path, false); }

int RunReplace(const std::u16string& file, const std::u16string& folder) { return Replacer().Run(file, folder); }

}  // namespace textswap

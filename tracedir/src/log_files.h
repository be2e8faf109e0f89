// Collecting log files below a folder and deleting them, for good or into the
// recycle bin.
#pragma once
#include <string>
#include <vector>

#include "file_match.h"

namespace tracedir {

// Appends the full paths of the files of `folder` and all its sub-folders that
// `filter` matches to `paths`. Only real folders are entered: a symbolic link is
// neither entered nor collected, so nothing outside `folder` is ever reached and a
// link loop cannot keep the walk going. Folders themselves are never collected.
void CollectFiles(const std::u16string& folder, std::vector<std::u16string>& paths, const FileUtils::CFileMatch& filter);

// The recycle bin: "C:\$Recycle.Bin". Each deletion into it gets its own folder
// named for the time, holding every file below the drive letter's folder path it
// came from (the file C:\ProgramData\X\a.log goes to
// "C:\$Recycle.Bin\<time>\C\ProgramData\X\a.log"), so it can be put back.
inline constexpr char16_t kRecycleBin[] = u"C:\\$Recycle.Bin";

// Deletes every file of `paths` (into the recycle bin when `use_recycle_bin`). A
// path that is no longer a plain file (a link or a folder put there since it was
// collected) is left alone. Answers the paths that could not be deleted.
std::vector<std::u16string> DeleteFiles(const std::vector<std::u16string>& paths, bool use_recycle_bin);

}  // namespace tracedir

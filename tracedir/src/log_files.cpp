// Collecting and deleting log files (see log_files.h).
#include "log_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tracedir {

namespace {

// Gathers the log files below a folder that pass a filter, then deletes them or moves them to the
// recycle bin. CollectFiles produces the path list and DeleteFiles consumes it, testing each path
// again and returning those it could not handle. Files recycled in one call share one time-stamped
// folder and keep their directory structure inside it.
bool isPlainFile(const std::string& native) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link does not pass as a regular file.
  return ::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder of this deletion in the recycle bin: the local time, plus a number
// when an earlier deletion of the same millisecond took that name.
std::string newRecycleFolder() {
  std::int64_t ms = platform::active_clock().now_utc_ms();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char stamp[64];
  // 5 March 2024, 14:07:09.042 gives "20240305-140709-042".
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d-%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
  std::string bin = platform::to_native_path(std::u16string_view(kRecycleBin));
  platform::create_directories(bin);
  for (int n = 0;; ++n) {
    std::string folder = bin + "/" + stamp + (n ? "-" + std::to_string(n) : std::string());
    // mkdir tests for the name and claims it in one step, so two deletions cannot get the same
    // folder. A taken name moves on to "-1", "-2" and so on; any other error ends the loop with an
    // empty result.
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return {};
  }
}

// Where a file goes in the recycle folder: its path below the machine root, or
// below "_" for a file outside it.
std::string recyclePath(const std::string& recycleFolder, const std::string& native) {
  // The closing slash keeps a sibling out: with the root "/srv/m", "/srv/m2/a.log" is outside and
  // goes to "_/srv/m2/a.log".
  std::string root = platform::machine_root() + "/";
  std::string below = native.compare(0, root.size(), root) == 0 ? native.substr(root.size()) : "_" + native;
  return recycleFolder + "/" + below;
}

bool moveToRecycleBin(const std::string& recycleFolder, const std::string& native) {
  std::string target = recyclePath(recycleFolder, native);
  std::string parent = target.substr(0, target.rfind('/'));
  DWORD made = platform::create_directories(parent);
  // An existing parent is fine, as files from the same directory share it.
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return false;
  // The flag allows copy and delete when the bin lies on another volume.
  return platform::move_file(native, target, MOVEFILE_COPY_ALLOWED);
}

}  // namespace

void CollectFiles(const std::u16string& folder, std::vector<std::u16string>& paths, const FileUtils::CFileMatch& filter) {
  std::u16string base = folder;
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  for (const platform::FindData& entry : platform::find_files(base + u"*.*")) {
    // Tested before the directory flag, so linked folders are not entered; this prevents endless
    // recursion and keeps the search inside the tree.
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    std::u16string path = base + entry.wname;
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The filter is not asked about folders, so an old file is found whatever its folder's date.
      CollectFiles(path, paths, filter);
    } else if (filter.Match(entry)) {
      paths.push_back(path);
    }
  }
}

std::vector<std::u16string> DeleteFiles(const std::vector<std::u16string>& paths, bool use_recycle_bin) {
  std::vector<std::u16string> failed;
  std::string recycleFolder;
  for (const std::u16string& path : paths) {
    std::string native = platform::to_native_path(path);
    // A file may have gone or been replaced since it was collected; such a path is reported as
    // failed and the rest go on.
    if (!isPlainFile(native)) {
      failed.push_back(path);
      continue;
    }
    bool done;
    if (use_recycle_bin) {
      // Created at the first file that needs it, so a call with nothing to move leaves no empty
      // folder. If creation fails, that file counts as failed and the next one tries again.
      if (recycleFolder.empty()) recycleFolder = newRecycleFolder();
      done = !recycleFolder.empty() && moveToRecycleBin(recycleFolder, native);
    } else {
      done = std::remove(native.c_str()) == 0;
    }
    if (!done) failed.push_back(path);
  }
  return failed;
}

}  // namespace tracedir

// The append-only log files, on the platform file layer.
#include "tavo_log_file.h"

#include <cerrno>

#include "platform/files.h"

bool TavoLogFile::Open(const std::string& windowsPath, bool truncate) {
  Close();
  platform::File& f = file_;
  // The log folder may be written by others: nothing planted in the file's place is
  // followed or waited on.
  const auto disposition = truncate ? platform::Disposition::CreateAlways : platform::Disposition::OpenAlways;
  if (!f.open(windowsPath, GENERIC_WRITE, disposition, true, true)) {
    // Taken at once, as the path conversion below could change errno.
    const int err = errno;
    refused_.failed(platform::to_native_path(windowsPath), err);
    return false;
  }
  refused_.opened();
  // Starting from the existing length makes the log's size limit count old entries too; a negative
  // size counts as 0.
  std::int64_t size = f.size();
  size_ = size < 0 ? 0 : static_cast<DWORD>(size);
  return true;
}

DWORD TavoLogFile::Write(std::string_view text) {
  platform::File& f = file_;
  if (!f.is_open() || text.empty()) return 0;
  DWORD written = 0;
  f.write(text.data(), static_cast<DWORD>(text.size()), &written);
  // Grows by the bytes reported as written, so a short write does not inflate Size.
  size_ += written;
  return written;
}

// False only says that no file was open.
bool TavoLogFile::Close() {
  platform::File& f = file_;
  if (!f.is_open()) return false;
  f.close();
  size_ = 0;
  return true;
}

bool TavoLogFile::Move(const std::string& from, const std::string& to) {
  return platform::move_file(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
}

bool TavoLogFile::Delete(const std::string& path) { return platform::delete_file(path); }

bool TavoLogFile::Append(const std::string& path, std::string_view text) {
  TavoLogFile file;
  if (!file.Open(path)) return false;
  // The count from Write is not passed on: true means that the file was opened.
  file.Write(text);
  return true;
}

// The separator stays, so a file name can be appended directly: "C:\logs\a.log" gives "C:\logs\".
std::string TavoFolderPart(std::string_view path) {
  auto pos = path.find_last_of("\\/");
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

// A path without a separator comes back whole; one that ends in a separator gives "".
std::string TavoFileNamePart(std::string_view path) {
  auto pos = path.find_last_of("\\/");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

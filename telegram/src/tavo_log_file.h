// Internal: the append-only text files of the error log, the communication trace
// and the crash log, opened by their Windows path through the platform file layer.
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/wintypes.h"

class TavoLogFile {
 public:
  TavoLogFile() = default;
  TavoLogFile(const TavoLogFile&) = delete;
  TavoLogFile& operator=(const TavoLogFile&) = delete;

  // Opens (creating when missing) for appending; `truncate` empties it first. False
  // with the last error set when it cannot be opened; a link, pipe or another user's
  // file in its place is refused (platform/owned_file.h), said once on standard error.
  bool Open(const std::string& windowsPath, bool truncate = false);
  bool IsOpen() const { return file_.is_open(); }
  // The file's size when opened, plus what was written since.
  DWORD Size() const { return size_; }
  // Answers the bytes written.
  DWORD Write(std::string_view text);
  bool Close();

  // Moves `from` onto `to`, replacing it (copying when a rename is not possible).
  static bool Move(const std::string& fromWindowsPath, const std::string& toWindowsPath);
  static bool Delete(const std::string& windowsPath);
  // Appends the text to the file in one open-write-close; false when it cannot be opened.
  static bool Append(const std::string& windowsPath, std::string_view text);

 private:
  platform::File file_;
  platform::RefusedFileNote refused_;
  DWORD size_ = 0;
};

// Cuts a path just after its last backslash (or slash); "" when it has none.
std::string TavoFolderPart(std::string_view path);
// The file name after the last backslash (or slash).
std::string TavoFileNamePart(std::string_view path);

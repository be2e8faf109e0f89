// The machine root, Windows-style paths and the file operations the programs use.
//
// All state of one installation lives under one root folder (the machine root):
// `ORVANTA_ROOT` names it; when unset it is "$XDG_DATA_HOME/orvanta" (or
// "$HOME/.local/share/orvanta"). On first use in a process the root is laid out:
//
//   <root>/C/ProgramData                 Common AppData, %ALLUSERSPROFILE%, %ProgramData%
//   <root>/C/Program Files               %ProgramFiles%
//   <root>/C/Windows/System32            %WINDIR%, %SystemRoot%
//   <root>/dev/                          device map: "\\.\COM3" and "COM3" -> <root>/dev/COM3
//                                        (a test or an installer puts a symlink to a tty there)
//   <root>/.platform/                    lock files of the profile functions and named mutexes
//   <root>/registry.db                   the registry store (platform/registry.h), the
//                                        owner's and the access group's only
//                                        (platform/access_group.h)
//
// Windows paths: a drive letter "X:" maps to the folder <root>/X (letter upper-cased),
// a path starting with one backslash to drive C, backslashes and slashes separate
// components, "." and ".." are resolved by name and never climb above the drive folder.
// An existing component is found without regard to ASCII letter case; components
// that do not exist keep the case given. 8-bit paths are Windows-1252 and wide paths
// UTF-16; both become UTF-8 file names on disk. A path that starts with "/" is
// already a native path and is used as it is (bytes unchanged, no case lookup).
// A relative path stays relative to the process's current folder.
//
// Every function that can fail sets the thread's last error (platform/errors.h) and
// answers false (or the documented failure value). Windows share modes are not
// enforced: every file may be read, written and renamed while another has it open,
// which is what the programs ask for (logs "opened for append, shared for reading").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "platform/errors.h"
#include "platform/wintypes.h"


inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

namespace platform {

// ---------------------------------------------------------------------------------
// The machine root

// The root folder as a native absolute path without a trailing slash. Lays the root
// out (folders above) the first time a process uses it.
std::string machine_root();
// Makes `native_path` the root of this process (tests; see platform/test_root.h).
// "" goes back to ORVANTA_ROOT or the per-user default. Does not change ORVANTA_ROOT.
void set_machine_root(std::string_view native_path);

// ---------------------------------------------------------------------------------
// Path arguments

// A path argument: an 8-bit (Windows-1252) or a wide (UTF-16) Windows path, or a
// native path (starting with "/"). Every file function below takes one.
class PathArg {
 public:
  PathArg(const char* cp1252);
  PathArg(const std::string& cp1252);
  PathArg(std::string_view cp1252);
  PathArg(const char16_t* utf16);
  PathArg(const std::u16string& utf16);
  PathArg(std::u16string_view utf16);
  // A path given as UTF-8 text (Windows form or native).
  static PathArg from_utf8(std::string utf8);
  // The path as UTF-8 text, still in Windows form (or native when it starts with "/").
  const std::string& utf8() const { return utf8_; }

 private:
  struct Utf8Tag {};
  PathArg(Utf8Tag, std::string utf8) : utf8_(std::move(utf8)) {}
  std::string utf8_;
};

// The native path of a Windows path (rules at the top of this file). Examples with
// root /r: "C:\ProgramData\x.ini" -> "/r/C/ProgramData/x.ini" (or the existing
// "/r/C/ProgramData/X.INI"), "\\.\COM3" -> "/r/dev/COM3", "c:\..\..\etc" -> "/r/C/etc".
std::string to_native_path(const PathArg& path);
// The Windows form (8-bit) of a native path under the root: "/r/C/Windows" ->
// "C:\Windows", "/r/dev/COM3" -> "\\.\COM3". A path outside the root is answered
// unchanged.
std::string to_windows_path(std::string_view native_path);
// The native path that stands for the device `name` ("COM3", "com3", "\\.\COM3"
// all give <root>/dev/COM3; device names are upper-cased).
std::string device_path(std::string_view name);

// True when `name` may stand as one path component: it is not empty, not "." or
// "..", and holds no "/", no "\" and no NUL. Names that come from outside (a port,
// printer, device or product name) are checked with it before they are put into a
// path, so they never leave their folder.
bool is_single_component(std::string_view name);
bool is_single_component(std::u16string_view name);
// Appends "\" (unless `path` is empty or ends with one) and `name` to `path`.
// False with ERROR_INVALID_NAME, `path` unchanged, when `name` is not one component.
bool append_component(std::string& path, std::string_view name);
bool append_component(std::u16string& path, std::u16string_view name);

// ---------------------------------------------------------------------------------
// Known folders and environment

enum class KnownFolder {
  CommonAppData,  // "C:\ProgramData"
  ProgramFiles,   // "C:\Program Files"
  Windows,        // "C:\Windows"
  System32,       // "C:\Windows\System32"
};
// The folder's one fixed answer, in Windows form without a trailing backslash.
std::string known_folder(KnownFolder folder);
std::u16string known_folder_w(KnownFolder folder);

// Windows environment expansion: every %NAME% is replaced by the variable's value;
// a name that is not set stays as it is written, "%" included. The machine's own
// variables come first (names without regard to case): ALLUSERSPROFILE and
// ProgramData (Common AppData), ProgramFiles, WINDIR and SystemRoot (Windows folder),
// SystemDrive ("C:"). Any other name is looked up in the process environment
// (exact case). The wide form converts values from UTF-8.
std::string expand_environment(std::string_view text);
std::u16string expand_environment(std::u16string_view text);
// The buffer form: writes the expansion with its NUL when it fits into `size`
// characters and answers the characters needed including the NUL (so an answer
// greater than `size` means the buffer was too small and holds nothing useful).
// 0 with ERROR_INVALID_PARAMETER for a null source.
DWORD expand_environment_strings(const char* src, char* dst, DWORD size);
DWORD expand_environment_strings(const char16_t* src, char16_t* dst, DWORD size);

// ---------------------------------------------------------------------------------
// Files and folders (paths are PathArg: Windows or native)

// INVALID_FILE_ATTRIBUTES when the path does not exist (last error 2 or 3);
// otherwise FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_DEVICE for a
// device or socket, FILE_ATTRIBUTE_NORMAL for a plain file, plus
// FILE_ATTRIBUTE_READONLY when the owner may not write it.
DWORD get_file_attributes(const PathArg& path);
bool file_exists(const PathArg& path);       // exists and is not a folder
bool directory_exists(const PathArg& path);  // exists and is a folder
// The size in bytes of an existing file.
bool get_file_size(const PathArg& path, std::uint64_t* size);
// The last-write time as a FILETIME (100 ns units since 1601, UTC).
bool get_last_write_time(const PathArg& path, std::uint64_t* filetime);

// Creates the folder and every missing parent. Answers ERROR_SUCCESS when it created
// the folder, ERROR_ALREADY_EXISTS (183) when it already existed (nothing changed),
// another Win32 number on failure (the last error is set in every case).
DWORD create_directories(const PathArg& path);
// Folder access for folders a privileged program creates and others must not change:
// `mode` (e.g. 02775: the owner and the group write, nobody else) and, when given,
// the group the folder belongs to.
struct FolderAccess {
  unsigned mode = 02775;
  std::optional<unsigned> group;  // a gid; none keeps the creating process's group
};
// File access for files only the installation may read: `mode` and, when given,
// the group the file belongs to.
struct FileAccess {
  unsigned mode = 0600;
  std::optional<unsigned> group;  // a gid; none keeps the writing process's group
};
// As create_directories, and every folder it creates (the missing parents as well
// as the folder itself) gets `access` (set explicitly, so the umask plays no part).
// Folders that already exist keep their owner and mode.
DWORD create_directories(const PathArg& path, const FolderAccess& access);
// Creates one folder: false with ERROR_ALREADY_EXISTS when it exists, with
// ERROR_PATH_NOT_FOUND when its parent is missing.
bool create_directory(const PathArg& path);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
bool remove_directory(const PathArg& path);
bool delete_file(const PathArg& path);

// Moves or renames a file. With MOVEFILE_REPLACE_EXISTING an existing target is
// replaced (otherwise ERROR_ALREADY_EXISTS); with MOVEFILE_COPY_ALLOWED a move to
// another file system copies and then deletes the source; MOVEFILE_WRITE_THROUGH
// flushes the copy to disk before it answers. A rename on one file system is atomic.
bool move_file(const PathArg& from, const PathArg& to, DWORD flags);
// Copies a file; with `fail_if_exists` an existing target gives ERROR_FILE_EXISTS.
bool copy_file(const PathArg& from, const PathArg& to, bool fail_if_exists);

// Reads a whole file into `out` (bytes unchanged).
bool read_whole_file(const PathArg& path, std::string* out);
// Replaces the file's content atomically: writes a temporary file beside it, flushes
// it and renames it into place, so a reader sees the old or the new content, never a
// mix. The folder must exist. A writer killed half-way leaves no temporary file
// that outlives the next write of the same file (copy_file and move_file's copy
// keep the same rule). Only a regular file (or nothing) at the path is replaced:
// anything else there (a folder, a device, a pipe, a symbolic link) stays as it
// is, with ERROR_ACCESS_DENIED.
bool write_file_atomic(const PathArg& path, std::string_view data);
// As write_file_atomic, and the file put in place has `access` (set explicitly,
// so the umask plays no part) instead of the mode of the file it replaces.
bool write_file_atomic(const PathArg& path, std::string_view data, const FileAccess& access);

// How File::open treats an existing or missing file (the numbers of CreateFile).
enum class Disposition {
  CreateNew = 1,         // fails with ERROR_FILE_EXISTS when it exists
  CreateAlways = 2,      // creates or truncates
  OpenExisting = 3,      // fails with ERROR_FILE_NOT_FOUND when missing
  OpenAlways = 4,        // opens or creates
  TruncateExisting = 5,  // opens and truncates; fails when missing
};

// An open file. Movable, not copyable; closes itself.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // `access`: GENERIC_READ and/or GENERIC_WRITE. With `append`, every write goes to
  // the end of the file (also when another process appends at the same time).
  // After a successful open existed() tells whether the file was there before (the
  // last error is then ERROR_ALREADY_EXISTS for CreateAlways/OpenAlways, as on Windows).
  // With `no_follow` the file is opened as open_owned_file does (platform/owned_file.h),
  // for files a privileged program writes in a folder others may write to: a link,
  // pipe, device or folder in its place is refused (ERROR_ACCESS_DENIED, errno
  // tells why) instead of followed or waited on.
  bool open(const PathArg& path, DWORD access, Disposition disposition, bool append = false,
            bool no_follow = false);
  // Opens for appending and shared reading, creating the file when it is missing.
  bool open_append(const PathArg& path) { return open(path, GENERIC_WRITE, Disposition::OpenAlways, true); }
  void close();
  bool is_open() const { return fd_ >= 0; }
  bool existed() const { return existed_; }
  int fd() const { return fd_; }

  // Reads up to `size` bytes; `*read` = 0 at the end of the file.
  bool read(void* buffer, DWORD size, DWORD* read);
  // Writes all `size` bytes (retrying short writes); `*written` may be null.
  bool write(const void* data, DWORD size, DWORD* written = nullptr);
  bool write(std::string_view data) { return write(data.data(), static_cast<DWORD>(data.size())); }
  // origin: 0 begin, 1 current, 2 end (FILE_BEGIN, FILE_CURRENT, FILE_END).
  bool seek(std::int64_t offset, int origin, std::int64_t* new_position = nullptr);
  // The current size in bytes, -1 on failure.
  std::int64_t size() const;
  // Cuts the file at the current position.
  bool truncate();
  bool flush();

 private:
  bool open_owned(const std::string& native, int flags, Disposition disposition);

  int fd_ = -1;
  bool existed_ = false;
};

// ---------------------------------------------------------------------------------
// Finding files

// One entry found.
struct FindData {
  std::string name;        // file name only, Windows-1252
  std::u16string wname;    // the same name in UTF-16
  DWORD attributes = 0;    // as get_file_attributes
  std::uint64_t size = 0;
  std::uint64_t last_write_filetime = 0;  // FILETIME, UTC
  std::int64_t last_write_unix_ms = 0;    // the same time in ms since 1970, UTC
};

// DOS wildcard match of a file name, without regard to ASCII case: "*" matches any
// run of characters, "?" one character, or none where the name has a dot or has
// ended (so "-??.log" matches "-1.log" and "-12.log", not "-1.log.bak"); "*.*"
// matches every name, also one without a dot.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// FindFirstFile/FindNextFile: the pattern is a folder path plus a last component
// with wildcards ("C:\logs\aedv*.log"). Entries come in name order; "." and ".." are
// never reported. first() fails with ERROR_FILE_NOT_FOUND when nothing matches and
// ERROR_PATH_NOT_FOUND when the folder is missing; next() fails with
// ERROR_NO_MORE_FILES after the last entry. Symbolic links are reported with
// FILE_ATTRIBUTE_REPARSE_POINT and the attributes of what they point at.
class FindFile {
 public:
  bool first(const PathArg& pattern);
  bool next();
  const FindData& data() const { return entries_[index_]; }
  void close() { entries_.clear(); index_ = 0; }

 private:
  std::vector<FindData> entries_;
  std::size_t index_ = 0;
};

// Every entry matching `pattern`, in name order (empty when none or no folder).
std::vector<FindData> find_files(const PathArg& pattern);

}  // namespace platform

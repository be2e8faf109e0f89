// Opening a file that a program owns in a folder others may write to (a log folder
// shared with the access group, the spool folder).
//
// Someone who may write the folder may put anything in the file's place: a symbolic
// or hard link to a file the program may write but they may not, a pipe that blocks
// whoever opens it, a file of their own that the program would then append to.
// open_owned_file opens the file without following a link and without blocking,
// and keeps it only when it is a regular file with one link, owned by the program's
// user (or root). A regular file of another user is replaced (removed and created
// anew) when the caller creates files; anything else is refused and left as it is.
#pragma once
#include <sys/types.h>

#include <string>

namespace platform {

// open(2) for such a file. `flags`: the access mode plus any of O_APPEND, O_SYNC,
// O_CREAT (create when missing, with `mode` and the umask) and O_TRUNC (cut once the
// file passed the checks, never before). The descriptor is blocking and closed on
// exec. -1 with errno on failure; a refusal sets ELOOP (a symbolic link), EMLINK (a
// file with another link), EISDIR (a folder), ENXIO (a pipe, device or socket) or
// EPERM (another user's file, not replaced). Safe in a signal handler.
int open_owned_file(const char* native_path, int flags, mode_t mode) noexcept;

// Whether open_owned_file's errno `err` is a refusal of what it found in the file's
// place (and not, say, a missing folder).
bool is_owned_file_refusal(int err);

// The reason for a refusal of open_owned_file in words ("a symbolic link"), or the
// system's text for any other errno.
std::string owned_file_refusal(int err);

// The one line a writer gives elsewhere (standard error) when it skips a refused
// file: "<path> not written: <reason>".
void report_refused_file(const std::string& native_path, int err);

// A writer that tries its file again and again (a log) says once that it skips it:
// one line on the first refusal, none after, until the file has opened again.
class RefusedFileNote {
 public:
  // After a failed open_owned_file: reports a refusal (errno `err`) the first time.
  void failed(const std::string& native_path, int err);
  void opened() { told_ = false; }

 private:
  bool told_ = false;
};

}  // namespace platform

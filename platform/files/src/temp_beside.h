// A temporary file beside a target, for writing a file's new content and putting it
// in place at once (the atomic rewrite and the copy use it).
//
// Why it is built this way: a writer may be killed at any moment, and what it was
// writing must not outlive the next write. So the file is made without a name
// (O_TMPFILE) and locked (an open-file-description write lock) from its first
// moment; it gets a name only just before it is renamed onto the target. A writer
// killed before that leaves nothing; one killed between naming and renaming leaves a
// named file whose lock died with it, and every TempBeside made for the same target
// removes such files first. On a file system without O_TMPFILE the file is created
// with its name and locked at once.
//
// Temporary names: "<folder>/.<target name>.tmp.<pid>.<n>".
#pragma once
#include <string>

namespace platform {

class TempBeside {
 public:
  // Removes stale temporary files of `target`, then makes the new one. On failure
  // ok() is false and errno tells why.
  explicit TempBeside(std::string target);
  // Closes the file; a named temporary file not put in place is removed.
  ~TempBeside();
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Puts the written file in place of the target. With `replace` an existing target
  // is replaced in one step; without it an existing target stays and errno is EEXIST.
  // False with errno set when it fails (the temporary file is then removed).
  bool commit(bool replace);

 private:
  bool create_named();
  bool link_to(const std::string& path);

  std::string target_;
  std::string temp_;  // the temporary file's name, once it has one
  int fd_ = -1;
  bool named_ = false;  // temp_ exists and is ours to remove
};

// Removes the temporary files of `target` (named as above) that no writer holds any
// more; files another writer still holds, and other names, stay.
void remove_stale_temps(const std::string& target);

}  // namespace platform

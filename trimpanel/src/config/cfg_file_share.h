// A definition file opened with the sharing the port monitor relies on.
//
// The applet opens a definition file for reading and writing while sharing it for
// reading only, and falls back to reading alone. So while one opener holds the file
// for writing, every other opener of this kind (in this process or another) is
// refused, and a reader is refused too; readers of this kind share with each other.
// Readers that share writing (the port monitor reads whole files without a lock)
// are never refused. The rule is kept with an open-file-description lock on the
// file: exclusive for a writer, shared for a reader, never waited for.
//
// A file whose owner may not write it (read-only) is opened for reading only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"

class CfgFileShare {
 public:
  enum class Mode { kNone, kRead, kReadWrite };

  CfgFileShare() = default;
  CfgFileShare(const CfgFileShare&) = delete;
  CfgFileShare& operator=(const CfgFileShare&) = delete;
  ~CfgFileShare() { close(); }

  // Opens `path` for reading and writing (creating it when missing), else for
  // reading; answers the mode reached (kNone with the last error set).
  Mode open(const std::string& path);
  void close();
  Mode mode() const { return mode_; }

  // The whole content as it is now; false when it cannot be read.
  bool read_all(std::string* content);

 private:
  bool open_as(const std::string& path, bool write);

  platform::File file_;
  Mode mode_ = Mode::kNone;
};

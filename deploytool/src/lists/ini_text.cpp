// Writing the installer's ini files.
#include "lists/ini_text.h"

#include "platform/files.h"

namespace deploytool {

bool IniText::Write(const std::string& path, bool append) const {
  std::string content;
  if (append) platform::read_whole_file(path, &content);
  content += text_;
  return platform::write_file_atomic(path, content);
}

}  // namespace deploytool

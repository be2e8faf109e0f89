// The small ini files the installer writes for set-up scripts: ANSI text with CR
// LF line ends, written whole (to a temporary file renamed into place), so a
// script never reads half a file.
#pragma once
#include <string>

namespace deploytool {

class IniText {
 public:
  void Line(const std::string& text) { text_ += text + "\r\n"; }
  const std::string& text() const { return text_; }

  // Replaces the file with the text, or, with `append`, adds the text behind what
  // the file holds. False (last error set) when the file cannot be written.
  bool Write(const std::string& path, bool append = false) const;

 private:
  std::string text_;
};

}  // namespace deploytool

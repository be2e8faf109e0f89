// The error a button handler of the log folder dialog ends with: one message
// text, shown in an error box by the dialog's handler guard.
#pragma once
#include <cstring>
#include <string>

namespace tracedir {

class CTracedirException {
 public:
  explicit CTracedirException(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  // Copies the text into `buffer` (cut at `size`, always terminated); true when
  // the text is not empty.
  bool GetErrorMessage(char* buffer, std::size_t size) const {
    if (buffer && size) {
      std::size_t n = std::min(size - 1, message_.size());
      std::memcpy(buffer, message_.data(), n);
      buffer[n] = '\0';
    }
    return !message_.empty();
  }

 private:
  std::string message_;
};

}  // namespace tracedir

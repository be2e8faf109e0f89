// What every fuzz target shares: a machine root of its own for the whole run, the
// telegram pool, and a reader that takes typed values off the front of the input.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/test_root.h"

namespace fuzz {

// A temporary machine root made on first use and removed when the process ends.
inline platform::TestRoot& Root() {
  static platform::TestRoot root;
  return root;
}

// Takes values off the front of the input; past the end it answers zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() << 8 | Byte()); }
  bool Empty() const { return pos_ >= size_; }
  // Up to `count` bytes.
  std::string_view Take(std::size_t count) {
    count = std::min(count, size_ - pos_);
    std::string_view v(reinterpret_cast<const char*>(data_) + pos_, count);
    pos_ += count;
    return v;
  }
  std::string_view Rest() { return Take(size_ - pos_); }
  // The bytes up to the next `separator` (which is consumed), or the rest.
  std::string_view Until(char separator) {
    std::string_view rest(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) return Rest();
    pos_ += at + 1;
    return rest.substr(0, at);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz

// The byte encoding of calls between processes. Values are written in the machine's
// own byte order (both ends run on one machine); every length is a 32-bit count
// written before its bytes. A Reader checks every read against the bytes really
// there: a short or malformed message makes ok() false and every later read answers
// zeros, so a peer can send anything without making the reader overrun.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::com {

class Writer {
 public:
  void bytes(const void* data, std::size_t n) { buf_.append(static_cast<const char*>(data), n); }
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void u8(std::uint8_t v) { value(v); }
  void u16(std::uint16_t v) { value(v); }
  void u32(std::uint32_t v) { value(v); }
  // A 32-bit length, then the bytes.
  void blob(std::string_view data) {
    u32(static_cast<std::uint32_t>(data.size()));
    bytes(data.data(), data.size());
  }
  const std::string& data() const { return buf_; }
  std::string& data() { return buf_; }

 private:
  std::string buf_;
};

class Reader {
 public:
  Reader() = default;
  explicit Reader(std::string_view data) : data_(data) {}

  bool ok() const { return ok_; }
  // Marks the message malformed (e.g. a value out of range).
  void fail() { ok_ = false; }
  std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
  bool at_end() const { return ok_ && pos_ == data_.size(); }

  bool bytes(void* out, std::size_t n) {
    if (!ok_ || data_.size() - pos_ < n) {
      ok_ = false;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  template <class T>
  T value() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v{};
    bytes(&v, sizeof v);
    return v;
  }
  std::uint8_t u8() { return value<std::uint8_t>(); }
  std::uint16_t u16() { return value<std::uint16_t>(); }
  std::uint32_t u32() { return value<std::uint32_t>(); }
  // A blob written by Writer::blob; the view points into the message.
  std::string_view blob() {
    std::uint32_t n = u32();
    if (!ok_ || data_.size() - pos_ < n) {
      ok_ = false;
      return {};
    }
    std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
  }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace platform::com

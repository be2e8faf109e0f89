// The byte string that carries telegrams between processes: a counted run of
// bytes allocated with an explicit byte length, as a COM string made with a byte
// length is. The handle points at the first data byte; the 32-bit byte count is
// stored in the four bytes just before it, and two zero bytes follow the data, so
// the bytes may hold NULs of their own and a text at the front still ends.
//
// Ownership follows the COM rule: the side that makes a string frees it unless it
// hands it to the other side, which then frees it. UniqueBstr holds one string and
// frees it when it goes.
#pragma once
#include <cstddef>
#include <utility>

#include "platform/wintypes.h"

// A byte string handle; null is the empty string.
using BSTR = char*;

namespace platform {

// Allocates a string of `len` bytes copied from `data` (zero bytes when data is
// null). Answers null when memory runs out or len is too large to count.
BSTR bstr_alloc_bytes(const char* data, UINT len);
// The byte count given at allocation; 0 for null.
UINT bstr_byte_len(BSTR s);
// Frees a string made by bstr_alloc_bytes; null is ignored.
void bstr_free(BSTR s);

// Owns one byte string.
class UniqueBstr {
 public:
  UniqueBstr() = default;
  explicit UniqueBstr(BSTR s) : s_(s) {}
  UniqueBstr(const UniqueBstr&) = delete;
  UniqueBstr& operator=(const UniqueBstr&) = delete;
  UniqueBstr(UniqueBstr&& other) noexcept : s_(other.release()) {}
  UniqueBstr& operator=(UniqueBstr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueBstr() { bstr_free(s_); }

  BSTR get() const { return s_; }
  UINT byte_len() const { return bstr_byte_len(s_); }
  explicit operator bool() const { return s_ != nullptr; }
  // Gives the string up without freeing it.
  BSTR release() { return std::exchange(s_, nullptr); }
  void reset(BSTR s = nullptr) { bstr_free(std::exchange(s_, s)); }
  // For out-parameters: frees the held string and answers the slot to fill.
  BSTR* put() {
    reset();
    return &s_;
  }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform

// Byte strings: one heap block holding the 32-bit count, the bytes and two zero
// bytes; the handle points just past the count.
#include "platform/bstr.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace platform {
namespace {

constexpr std::size_t kPrefix = sizeof(std::uint32_t);
constexpr std::size_t kSuffix = 2;

char* block_of(BSTR s) { return s - kPrefix; }

}  // namespace

BSTR bstr_alloc_bytes(const char* data, UINT len) {
  if (len > UINT32_MAX - kPrefix - kSuffix) return nullptr;
  const std::size_t total = kPrefix + std::size_t(len) + kSuffix;
  char* block = new (std::nothrow) char[total];
  if (!block) return nullptr;
  const std::uint32_t count = len;
  std::memcpy(block, &count, kPrefix);
  char* s = block + kPrefix;
  if (data && len)
    std::memcpy(s, data, len);
  else
    std::memset(s, 0, len);
  std::memset(s + len, 0, kSuffix);
  return s;
}

UINT bstr_byte_len(BSTR s) {
  if (!s) return 0;
  std::uint32_t count;
  std::memcpy(&count, block_of(s), kPrefix);
  return count;
}

void bstr_free(BSTR s) {
  if (s) delete[] block_of(s);
}

}  // namespace platform

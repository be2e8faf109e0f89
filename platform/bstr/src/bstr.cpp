// BSTR allocation: [32-bit byte length][data][two zero bytes], the pointer handed
// out points at the data. The block is aligned for char16_t.
#include "platform/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

BSTR alloc_bytes(const void* data, UINT length) {
  // Lengths above 2 GiB are refused, as the length must stay a signed 32-bit value.
  if (length > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + length + 2));
  if (!block) return nullptr;
  std::uint32_t n = length;
  std::memcpy(block, &n, sizeof n);
  unsigned char* p = block + sizeof n;
  if (data) {
    std::memcpy(p, data, length);
  } else {
    std::memset(p, 0, length);
  }
  p[length] = 0;
  p[length + 1] = 0;
  return reinterpret_cast<BSTR>(p);
}

unsigned char* block_of(BSTR s) { return reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t); }

}  // namespace

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::char_traits<char16_t>::length(text)));
}

BSTR SysAllocStringLen(const char16_t* text, UINT length) {
  if (length > 0x3FFFFFF0u) return nullptr;
  return alloc_bytes(text, length * 2);
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return alloc_bytes(bytes, length); }

void SysFreeString(BSTR s) {
  if (s) std::free(block_of(s));
}

UINT SysStringByteLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t n;
  std::memcpy(&n, block_of(s), sizeof n);
  return n;
}

UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }

}  // namespace platform

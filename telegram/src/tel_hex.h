// Upper-case hex digits of telegram bytes, shared by the hex text and the
// telegram entry of the log.
#pragma once
#include <cstddef>

#include "platform/wintypes.h"

inline constexpr char kTavoHexDigits[] = "0123456789ABCDEF";

// Writes 2 * count characters (no NUL) to `out`.
inline void TavoHexEncode(const BYTE* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i) {
    *out++ = kTavoHexDigits[bytes[i] >> 4];
    *out++ = kTavoHexDigits[bytes[i] & 0x0F];
  }
}

/*
 * Turns raster bytes into hex text through a digit table, for example 0xA5 into "a5".
 */
#include "raster_hex.h"

namespace dotforge {

void to_raster_hex(const std::uint8_t* bytes, std::size_t n, char* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < n; ++i) {
    *out++ = kDigits[bytes[i] >> 4];
    *out++ = kDigits[bytes[i] & 0x0F];
  }
}

}  // namespace dotforge

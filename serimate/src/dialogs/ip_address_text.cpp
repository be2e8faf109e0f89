#include "dialogs/ip_address_text.h"

#include <algorithm>

namespace nsSerimate {

std::string IpAddressText(std::uint32_t value) {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

std::uint32_t IpAddressValue(const std::string& text) {
  std::uint32_t value = 0;
  size_t start = 0;
  for (int field = 0; field < 4; ++field) {
    std::uint32_t number = 0;
    if (start <= text.size()) {
      size_t end = text.find('.', start);
      if (end == std::string::npos) end = text.size();
      for (size_t i = start; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
          number = 0;
          break;
        }
        // Capping after each digit prevents overflow in a field of any length: "999" goes 9, 99,
        // 255.
        number = std::min<std::uint32_t>(number * 10 + static_cast<std::uint32_t>(c - '0'), 255);
      }
      // After the last field this lies beyond the text, so remaining fields stay 0.
      start = end + 1;
    }
    value = (value << 8) | number;
  }
  return value;
}

}  // namespace nsSerimate

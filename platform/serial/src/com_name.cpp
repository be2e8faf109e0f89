// COM port names: "\\.\COM<n>" and "COM<n>".
#include <cctype>

#include "platform/serial.h"

namespace platform {

std::optional<unsigned> com_port_number(std::string_view name) {
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  // Without the prefix, 4 to 6 characters leave one to three digits, so n stays at 999 or less and
  // cannot overflow before the range check.
  if (name.size() < 4 || name.size() > 6) return std::nullopt;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return std::nullopt;
  }
  name.remove_prefix(3);
  // Refuses COM0 as well as padded forms such as COM07.
  if (name[0] == '0') return std::nullopt;
  unsigned n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 255) return std::nullopt;
  return n;
}

}  // namespace platform

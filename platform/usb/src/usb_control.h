// The message a control code travels in, from the program's pipe to the device's
// control socket: the code (32-bit little-endian), the length of the pipe's name
// (one byte), the name, then the input bytes. The answer is one 32-bit
// little-endian Win32 number (0: done).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform::usb_detail {

inline constexpr std::string_view kControlSocket = ".control";
inline constexpr std::string_view kMaxTransferFile = "MaxTransfer";

struct ControlRequest {
  DWORD code = 0;
  std::string pipe;
  std::string input;
};

inline std::string encode_u32(DWORD v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

inline DWORD decode_u32(std::string_view b) {
  DWORD v = 0;
  for (int i = 0; i < 4; ++i) v |= DWORD(static_cast<unsigned char>(b[i])) << (8 * i);
  return v;
}

inline std::string encode_control(const ControlRequest& r) {
  return encode_u32(r.code) + static_cast<char>(r.pipe.size()) + r.pipe + r.input;
}

// Nothing when the message does not add up (too short for its parts).
inline std::optional<ControlRequest> decode_control(std::string_view m) {
  if (m.size() < 5) return std::nullopt;
  const size_t name = static_cast<unsigned char>(m[4]);
  if (m.size() < 5 + name) return std::nullopt;
  return ControlRequest{decode_u32(m), std::string(m.substr(5, name)), std::string(m.substr(5 + name))};
}

}  // namespace platform::usb_detail

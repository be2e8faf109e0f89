// The IP address fields: an edit that holds "a.b.c.d" stands for the address
// control's 32-bit value, first field in the most significant byte.
#pragma once
#include <cstdint>
#include <string>

namespace nsSerimate {

// Four fields of 0..255 ("0.0.0.0" for 0).
std::string IpAddressText(std::uint32_t value);
// Empty or unreadable fields count 0, fields above 255 count 255 (as the control
// limits them); missing fields count 0.
std::uint32_t IpAddressValue(const std::string& text);

}  // namespace nsSerimate

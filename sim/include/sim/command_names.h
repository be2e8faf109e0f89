// The printer commands' four-character names, as the printers' manuals write
// them: a class letter, a type letter and the low byte in two hexadecimal
// digits (XL04 is 0xA204, EV18 is 0x6618). The software-version request has the
// fixed name WT0C (0x970C). Used by the script format and the command record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The name of a code; four hexadecimal digits when its class has no letter.
std::string CommandName(std::uint16_t code);
// A name ("XL06"), four hexadecimal digits ("A206") or "0x" and up to four
// digits; nothing for anything else.
std::optional<std::uint16_t> ParseCommand(std::string_view text);

}  // namespace sim

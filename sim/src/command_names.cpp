// The printer commands' names (see command_names.h).
#include "sim/command_names.h"

#include <cctype>
#include <cstdio>

#include "sim/telegram_bytes.h"

namespace sim {

namespace {

// Turns printer command codes into four-character names and parses names or hex text back into
// codes. Both directions share the two letter tables: the high nibble picks the class letter,
// three type bits pick the type letter, and the low byte stays as two hex digits. A code with no
// such name is printed as four hex digits.
constexpr std::uint16_t kVersionCode = 0x970C;
constexpr std::string_view kVersionName = "WT0C";

// Class letters by the code's high nibble ('\0': none).
constexpr char kClassLetters[16] = {'G', 'A', 0, 'P', 'L', 'D', 'E', 'S', 'W', 0, 'X', 'V', 0, 'M', 0, 0};
// Type letters by the code's type bits ('\0': none).
constexpr char kTypeLetters[8] = {'X', 'W', 'L', 'E', 0, 0, 'V', 'T'};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint16_t> ParseHex(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::uint16_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = static_cast<std::uint16_t>(value << 4 | digit);
  }
  return value;
}

}  // namespace

std::string CommandName(std::uint16_t code) {
  if (code == kVersionCode) return std::string(kVersionName);
  const char classLetter = kClassLetters[code >> 12];
  const char typeLetter = kTypeLetters[CodeType(code)];
  char text[8];
  // Bit 0x0800 has no place in a name: without this test 0x3906 would print as PW06, the name of
  // 0x3106.
  if (!classLetter || !typeLetter || (code & 0x0800)) {
    std::snprintf(text, sizeof text, "%04X", code);
  } else {
    std::snprintf(text, sizeof text, "%c%c%02X", classLetter, typeLetter, code & 0xFF);
  }
  return text;
}

std::optional<std::uint16_t> ParseCommand(std::string_view text) {
  // After 0x, one to four digits are enough, so 0x1 gives 1; without it the text must have exactly
  // four characters.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
  if (text.size() != 4) return std::nullopt;
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == kVersionName) return kVersionCode;
  // Hex is tried before the letters, so AE10 is the code 0xAE10.
  if (const auto hex = ParseHex(upper)) return hex;
  int classNibble = -1;
  for (int i = 0; i < 16; ++i)
    if (kClassLetters[i] == upper[0]) classNibble = i;
  int type = -1;
  for (int i = 0; i < 8; ++i)
    if (kTypeLetters[i] == upper[1] && upper[1] != 'E') type = i;
  const auto low = ParseHex(upper.substr(2));
  if (classNibble < 0 || type < 0 || !low) return std::nullopt;
  // PW06 gives class 3, type 1 and low byte 06, hence 0x3106.
  return static_cast<std::uint16_t>(classNibble << 12 | type << 8 | *low);
}

}  // namespace sim

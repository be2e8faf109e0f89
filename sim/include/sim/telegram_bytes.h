// Raw telegram bytes as the simulated devices build and read them: the four
// header bytes, a command code and its data shaped by the code's type bits. Kept
// apart from the server's telegram object so the simulator shares no code with
// the side it tests.
//
// Layout: byte 0 flag (0x90 for the default link byte, bit 6 set for a write),
// byte 1 the letter of the command's type ("q","w","l","e","Q","T"), byte 2 the
// sender's address, byte 3 the receiver's, bytes 4-5 the command code (big-endian),
// then its data: type 0 none, 1 two bytes, 2 four, 3 six, 6 a 16-bit length and a
// list, 7 a 16-bit length, the bytes and a zero pad byte when the length is odd.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/device_core.h"

namespace sim {

inline constexpr std::uint16_t kCodeVersion = 0x970C;
inline constexpr std::uint16_t kCodeAlive = 0xA200;
inline constexpr std::uint16_t kCodeAck = 0x4100;

// The type bits (10-8) of a code.
inline int CodeType(std::uint16_t code) { return (code >> 8) & 0x7; }
// The header letter of a command code's type; 0 for the invalid types 4 and 5.
char TypeLetter(std::uint16_t code);

// Builds one telegram: header, command code, then data appended by the Put calls.
class TelegramBuilder {
 public:
  TelegramBuilder(std::uint16_t command, std::uint8_t from, std::uint8_t to, bool write = false);
  // The command's own data (a value for types 1-3, a block for 7, a list body for 6).
  TelegramBuilder& Word(std::uint16_t value);
  TelegramBuilder& Raw(const Bytes& bytes);
  // A data block with its length and pad byte.
  TelegramBuilder& Block(std::string_view bytes);
  Bytes Build() const;

 private:
  Bytes bytes_;
};

// The command code of a telegram (bytes 4-5), or nothing when it is too short.
std::optional<std::uint16_t> CommandOf(const Bytes& telegram);
// True when header byte 0 marks a write request (bit 6).
bool IsWrite(const Bytes& telegram);
// The command's data bytes as the type bits frame them, bounded by the bytes
// there; nothing when they do not add up.
std::optional<Bytes> CommandData(const Bytes& telegram);
// The first data-block operand with `code` anywhere in the telegram (lists walked),
// or nothing.
std::optional<std::string> FindText(const Bytes& telegram, std::uint16_t code);
// True when the telegram holds an operand with `code` (lists walked).
bool HasOperand(const Bytes& telegram, std::uint16_t code);

// One operand of a telegram as the walk meets it: its code, how deep it lies
// (0 for the command itself), and its data: the value bytes of types 1-3, the
// bytes of a block (without length and pad) for type 7, the list body (without
// its length) for type 6, nothing for type 0.
struct Operand {
  std::uint16_t code = 0;
  int depth = 0;
  Bytes data;
};
// Every operand from the command on, depth first in telegram order. False when
// an operand's data run past the telegram's end or a type is invalid; the
// operands up to there are in *operands.
bool WalkOperands(const Bytes& telegram, std::vector<Operand>* operands);
// The big-endian value of a 2- or 4-byte operand (0 for other sizes).
std::uint32_t ValueOf(const Operand& operand);

// Upper-case hex text of bytes, and back (nothing for odd length or a bad digit;
// lower case is accepted only when `lowerOk`).
std::string ToHex(const Bytes& bytes);
std::optional<Bytes> FromHex(std::string_view hex, bool lowerOk = true);

}  // namespace sim

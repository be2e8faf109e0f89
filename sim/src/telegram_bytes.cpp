// Raw telegram bytes of the simulated devices (see telegram_bytes.h).
#include "sim/telegram_bytes.h"

#include <vector>

namespace sim {

// Builds and reads telegrams with a six-byte header: a read or write mark, a type letter, sender,
// receiver and a 16-bit code, high byte first. The builder's constructor writes the header and
// later calls append to it, so they must come in field order. For reading, DataSize derives the
// length of an operand's data from its code, and both walkers step by it from code to code. Walk
// serves lookups and just stops at malformed data, while WalkInto collects operands and reports
// the failure.
char TypeLetter(std::uint16_t code) {
  switch (CodeType(code)) {
    case 0: return 'q';
    case 1: return 'w';
    case 2: return 'l';
    case 3: return 'e';
    case 6: return 'Q';
    case 7: return 'T';
    default: return 0;
  }
}

TelegramBuilder::TelegramBuilder(std::uint16_t command, std::uint8_t from, std::uint8_t to, bool write) {
  // The first bytes differ only in bit 0x40, the one IsWrite tests. A read of 0x0120 from 5 to 0
  // starts 90 77 05 00 01 20.
  bytes_ = {static_cast<std::uint8_t>(write ? 0xD0 : 0x90), static_cast<std::uint8_t>(TypeLetter(command)), from, to,
            static_cast<std::uint8_t>(command >> 8), static_cast<std::uint8_t>(command)};
}

TelegramBuilder& TelegramBuilder::Word(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(value));
  return *this;
}

// Adds neither a length nor a pad byte, so the caller must supply both where the code's type needs
// them.
TelegramBuilder& TelegramBuilder::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

// The length word counts the text without its pad: "1" becomes 00 01 31 00. It has 16 bits, so
// text must stay within 65535 bytes.
TelegramBuilder& TelegramBuilder::Block(std::string_view text) {
  Word(static_cast<std::uint16_t>(text.size()));
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  if (text.size() % 2) bytes_.push_back(0);
  return *this;
}

Bytes TelegramBuilder::Build() const { return bytes_; }

std::optional<std::uint16_t> CommandOf(const Bytes& telegram) {
  if (telegram.size() < 6) return std::nullopt;
  return static_cast<std::uint16_t>(telegram[4] << 8 | telegram[5]);
}

bool IsWrite(const Bytes& telegram) { return !telegram.empty() && (telegram[0] & 0x40) != 0; }

namespace {

// The size of the operand's data at `at` (just after its code), or nothing.
std::optional<size_t> DataSize(const Bytes& t, size_t at, std::uint16_t code) {
  switch (CodeType(code)) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 4;
    case 3: return 6;
    case 6:
    case 7: {
      // Only the length word itself is checked here; callers must still compare the returned size
      // with their own end.
      if (at + 2 > t.size()) return std::nullopt;
      size_t length = static_cast<size_t>(t[at] << 8 | t[at + 1]);
      // The pad follows the text but is not in its length, so a length of 3 takes 2 + 4 = 6 bytes.
      // Without this the next code would be read one byte early.
      if (CodeType(code) == 7 && length % 2) ++length;
      return 2 + length;
    }
    default: return std::nullopt;
  }
}

// Walks the operands in [from, to); calls visit(code, dataAt, dataSize) for each
// and descends into lists. Stops at the first that does not add up.
template <typename Visit>
void Walk(const Bytes& t, size_t from, size_t to, int depth, Visit&& visit) {
  size_t at = from;
  while (at + 2 <= to && depth < 80) {
    const auto code = static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]);
    at += 2;
    const auto size = DataSize(t, at, code);
    if (!size || at + *size > to) return;
    if (visit(code, at, *size)) return;
    // The list's own length word is skipped, and its end bounds the inner walk so that no inner
    // operand can reach past it.
    if (CodeType(code) == 6) Walk(t, at + 2, at + *size, depth + 1, visit);
    at += *size;
  }
}

}  // namespace

std::optional<Bytes> CommandData(const Bytes& telegram) {
  const auto code = CommandOf(telegram);
  if (!code) return std::nullopt;
  const auto size = DataSize(telegram, 6, *code);
  if (!size || 6 + *size > telegram.size()) return std::nullopt;
  return Bytes(telegram.begin() + 6, telegram.begin() + 6 + static_cast<std::ptrdiff_t>(*size));
}

std::optional<std::string> FindText(const Bytes& telegram, std::uint16_t code) {
  std::optional<std::string> found;
  // Starting at 4 makes the telegram's own command the first operand, so its text can be found
  // too.
  Walk(telegram, 4, telegram.size(), 0, [&](std::uint16_t c, size_t at, size_t) {
    if (c != code || CodeType(c) != 7) return false;
    // The size passed to the visitor would include a pad byte, so the true length is read again.
    const size_t length = static_cast<size_t>(telegram[at] << 8 | telegram[at + 1]);
    found = std::string(telegram.begin() + static_cast<std::ptrdiff_t>(at + 2),
                        telegram.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    return true;
  });
  return found;
}

bool HasOperand(const Bytes& telegram, std::uint16_t code) {
  bool found = false;
  Walk(telegram, 4, telegram.size(), 0, [&](std::uint16_t c, size_t, size_t) {
    found = c == code;
    return found;
  });
  return found;
}

namespace {

bool WalkInto(const Bytes& t, size_t from, size_t to, int depth, std::vector<Operand>* operands) {
  size_t at = from;
  while (at < to) {
    // A single leftover byte is an error here, whereas Walk ignores it.
    if (at + 2 > to || depth > 80) return false;
    const auto code = static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]);
    at += 2;
    auto size = DataSize(t, at, code);
    // A text block that ends the telegram may come without its pad byte (the
    // TCP/IP transport cuts a telegram after its last data byte and passes over
    // the pad as a byte between telegrams).
    if (size && CodeType(code) == 7 && at + *size == to + 1 && (t[at + 1] & 1)) size = *size - 1;
    if (!size || at + *size > to) return false;
    Operand operand;
    operand.code = code;
    operand.depth = depth;
    const int type = CodeType(code);
    const size_t skip = type == 6 || type == 7 ? 2 : 0;
    size_t length = *size - skip;
    // For a text of length 3 the size less the length word is 4; the stored length drops the pad.
    if (type == 7) length = static_cast<size_t>(t[at] << 8 | t[at + 1]);
    operand.data.assign(t.begin() + static_cast<std::ptrdiff_t>(at + skip),
                        t.begin() + static_cast<std::ptrdiff_t>(at + skip + length));
    // A list goes in before its contents, so the order plus `depth` gives the nesting. On failure
    // the operands gathered so far stay in the vector.
    operands->push_back(std::move(operand));
    if (type == 6 && !WalkInto(t, at + 2, at + *size, depth + 1, operands)) return false;
    at += *size;
  }
  return true;
}

}  // namespace

bool WalkOperands(const Bytes& telegram, std::vector<Operand>* operands) {
  if (telegram.size() < 6) return false;
  return WalkInto(telegram, 4, telegram.size(), 0, operands);
}

std::uint32_t ValueOf(const Operand& operand) {
  // Zero is therefore also the result for data of another size, such as a text or a list.
  if (operand.data.size() != 2 && operand.data.size() != 4) return 0;
  std::uint32_t value = 0;
  for (auto b : operand.data) value = value << 8 | b;
  return value;
}

std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

// Odd lengths and foreign characters give nothing, while empty input gives an empty byte string.
std::optional<Bytes> FromHex(std::string_view hex, bool lowerOk) {
  if (hex.size() % 2) return std::nullopt;
  const auto digit = [lowerOk](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (lowerOk && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  Bytes bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace sim

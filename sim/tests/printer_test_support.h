// Requests to the simulated printer as a print job's client sends them: read
// and write telegrams from the server's address 0 to the device's address 5,
// operand lists closed with their end code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/device_core.h"
#include "sim/telegram_bytes.h"

namespace sim_test {

using sim::Bytes;

inline Bytes ReadRequest(std::uint16_t code, std::uint32_t value = 0) {
  sim::TelegramBuilder t(code, 0, 5);
  if (sim::CodeType(code) == 2) t.Word(static_cast<std::uint16_t>(value >> 16));
  t.Word(static_cast<std::uint16_t>(value));
  return t.Build();
}

inline Bytes WriteRequest(std::uint16_t code, std::uint32_t value) {
  sim::TelegramBuilder t(code, 0, 5, true);
  if (sim::CodeType(code) == 2) t.Word(static_cast<std::uint16_t>(value >> 16));
  t.Word(static_cast<std::uint16_t>(value));
  return t.Build();
}

// The operands of a list, in order.
class ListBody {
 public:
  ListBody& L(std::uint16_t code, std::uint32_t value) {
    Word(code);
    Word(static_cast<std::uint16_t>(value >> 16));
    return Word(static_cast<std::uint16_t>(value));
  }
  ListBody& W(std::uint16_t code, std::uint16_t value) { return Word(code).Word(value); }
  ListBody& T(std::uint16_t code, const Bytes& data) {
    Word(code).Word(static_cast<std::uint16_t>(data.size()));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    if (data.size() % 2) bytes_.push_back(0);
    return *this;
  }
  ListBody& Code(std::uint16_t code) { return Word(code); }
  // A nested list.
  ListBody& List(std::uint16_t code, const ListBody& inner) {
    Word(code).Word(static_cast<std::uint16_t>(inner.bytes_.size() + 2));
    bytes_.insert(bytes_.end(), inner.bytes_.begin(), inner.bytes_.end());
    return Word(0x4002);
  }
  // The write request of the list `code` holding these operands.
  Bytes Write(std::uint16_t code) const {
    return sim::TelegramBuilder(code, 0, 5, true)
        .Word(static_cast<std::uint16_t>(bytes_.size() + 2))
        .Raw(bytes_)
        .Word(0x4002)
        .Build();
  }

 private:
  ListBody& Word(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes_.push_back(static_cast<std::uint8_t>(value));
    return *this;
  }
  Bytes bytes_;
};

// The pixel block EV18 as the print job writes it.
inline Bytes PixelBlock(std::uint32_t handle, std::uint32_t pixelsPerRow, std::uint16_t resolution,
                        std::uint32_t firstRow, std::uint16_t compression, const Bytes& data) {
  return ListBody()
      .L(0x621C, handle)
      .L(0x6210, pixelsPerRow)
      .W(0x610D, resolution)
      .L(0x621B, firstRow)
      .W(0x6110, compression)
      .T(0x6700, data)
      .Write(0x6618);
}

// The one reply to a request in hex, "" when there is none, "<n replies>" else.
inline std::string Answer(sim::DeviceCore& core, const Bytes& request) {
  const auto replies = core.HandleRequest(request);
  if (replies.empty()) return "";
  if (replies.size() > 1) return "<" + std::to_string(replies.size()) + " replies>";
  return sim::ToHex(replies[0]);
}

// Expected hex with blanks for reading.
inline std::string Hex(const std::string& spaced) {
  std::string hex;
  for (char c : spaced)
    if (c != ' ') hex += c;
  return hex;
}

}  // namespace sim_test

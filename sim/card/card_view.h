// The card's view of request and answer data: a byte at i is mem[i ^ 1], a
// 16-bit value is little-endian at an even offset, a 32-bit value is its high
// half first. The firmware reads requests and writes answers only through these,
// so a host that converts with the wrong descriptor shows up as wrong values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pbcard {

struct SimHeader {
  std::int16_t handle = 0;
  std::uint16_t status = 0;
  std::uint16_t layer = 0;
  std::uint16_t code = 0;
};

struct SimRequest {
  SimHeader header;
  std::vector<std::uint8_t> data;  // as the host wrote it (card order)
  // Card-view reads of the data.
  std::uint8_t byte(std::size_t i) const { return (i ^ 1) < data.size() ? data[i ^ 1] : 0; }
  std::uint16_t u16(std::size_t i) const;
  std::uint32_t u32(std::size_t i) const { return (std::uint32_t{u16(i)} << 16) | u16(i + 2); }
};

struct SimAnswer {
  SimHeader header;
  std::vector<std::uint8_t> data;       // in card order, as the host will read it
  std::optional<std::uint16_t> total;   // announced total (default: data size)
};


// Builds answer data in card order.
class CardWriter {
 public:
  void byte(std::size_t i, std::uint8_t v) { at(i ^ 1) = v; }
  void u16(std::size_t i, std::uint16_t v) {
    at(i) = static_cast<std::uint8_t>(v);
    at(i + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  void u32(std::size_t i, std::uint32_t v) {
    u16(i, static_cast<std::uint16_t>(v >> 16));
    u16(i + 2, static_cast<std::uint16_t>(v));
  }
  // Bytes as the host will read them after exchanging each pair back.
  void bytes(std::size_t i, const std::vector<std::uint8_t>& b) {
    for (std::size_t k = 0; k < b.size(); ++k) byte(i + k, b[k]);
    if (b.size() % 2) byte(i + b.size(), 0);
  }
  std::vector<std::uint8_t>& data() { return data_; }

 private:
  std::uint8_t& at(std::size_t i) {
    if (i >= data_.size()) data_.resize(i + 1, 0);
    return data_[i];
  }
  std::vector<std::uint8_t> data_;
};

}  // namespace pbcard

// The request header and the data descriptor that travel between the card
// service and a card. The header is host order and never converted; the data
// descriptor's 32-bit address field has no meaning to the card, so on this
// 64-bit build it is filler and the real pointer is kept beside it.
#pragma once
#include <cstdint>

namespace profibus {

// Card service layers.
inline constexpr std::uint16_t kLayerSerial = 1000;
inline constexpr std::uint16_t kLayerSysBus = 1300;
inline constexpr std::uint16_t kLayerClock = 3700;
inline constexpr std::uint16_t kLayerTelegram = 4600;
inline constexpr std::uint16_t kLayerTaskMemory = 6100;

struct DprHeader {
  std::int16_t handle = 0;
  std::uint16_t status = 0;
  std::uint16_t layer = 0;
  std::uint16_t code = 0;
};
static_assert(sizeof(DprHeader) == 8);

struct DprDataDesc {
  std::uint16_t max_size = 0;
  std::uint16_t used_size = 0;
  std::uint8_t* data = nullptr;  // owned by whoever holds the descriptor (DprBufFree)
};

}  // namespace profibus

// Runs the card-memory fuzz target over seeded random cards, including cards that
// announce an answer with hostile lengths, so the normal (sanitised) test build
// exercises it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void set16(std::vector<std::uint8_t>& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(CardReadFuzz, SurvivesRandomAndHostileCards) {
  std::mt19937 rng(4711);
  for (int run = 0; run < 300; ++run) {
    std::size_t size = 8192 + rng() % 2000;
    std::vector<std::uint8_t> card(size);
    for (auto& b : card) b = static_cast<std::uint8_t>(rng());
    std::size_t area = (card[0] & 1) ? 0x0E00 : 0;
    if (run % 2 == 0) {
      // An answer part ready, with lengths from the edges of what can go wrong.
      static const std::uint16_t lengths[] = {0, 1, 3471, 3472, 3473, 7056, 7057, 0xFFFF};
      set16(card, area + 0x36, 0);
      set16(card, area + 0x38, 1);
      set16(card, area + 0x6C, lengths[rng() % 8]);
      set16(card, area + 0x6E, lengths[rng() % 8]);
    }
    ASSERT_EQ(LLVMFuzzerTestOneInput(card.data(), card.size()), 0);
  }
}

}  // namespace

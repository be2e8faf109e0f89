// Runs the card-answer fuzz body over seeded random answers and over station
// lists whose counts and record lengths come from the edges of what can go wrong.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "card_answer_fuzz.h"

namespace profibus {
namespace {

TEST(CardAnswerFuzz, SurvivesRandomAndHostileAnswers) {
  std::mt19937 rng(815);
  static const std::uint8_t counts[] = {0, 1, 2, 127, 128, 255};
  static const std::uint8_t lengths[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (int run = 0; run < 2000; ++run) {
    std::vector<std::uint8_t> input(1 + rng() % 300);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    if (run % 3 == 0 && input.size() > 40) {
      input[0] = 0;                      // a station list
      input[1 + 1] = counts[rng() % 6];  // the count byte (pairs exchanged)
      for (std::size_t i = 11; i < input.size(); ++i)
        if (rng() % 4 == 0) input[i] = lengths[rng() % 5];
    }
    FuzzCardAnswer(input.data(), input.size());
  }
  SUCCEED();
}

}  // namespace
}  // namespace profibus

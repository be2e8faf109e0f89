// libFuzzer entry of the card-answer fuzz target (its body: card_answer_fuzz.cpp).
#include "card_answer_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  profibus::FuzzCardAnswer(data, size);
  return 0;
}

// The card-answer fuzz body, shared by the fuzz program and the test that runs
// it over seeded inputs.
#pragma once
#include <cstddef>
#include <cstdint>

namespace profibus {
// The input's first byte picks the reader: even bytes a station list, odd a
// queue-data answer; the rest is the answer as the card sent it.
void FuzzCardAnswer(const std::uint8_t* data, std::size_t size);
}  // namespace profibus

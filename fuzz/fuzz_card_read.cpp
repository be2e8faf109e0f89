// Fuzz target: what the driver reads from a card's memory. The input is the card:
// its first 8 KiB are the memory window, and every time the host hands an answer
// part back (clears the card-state word) the next 112 + n input bytes become the
// next control block and part data. DprGetDpram must never read or write outside
// its buffers, whatever lengths and states the card shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "card/card_memory.h"
#include "card/vendor_binding.h"
#include "platform/clock.h"

namespace {

struct FuzzCard {
  std::uint8_t mem[8192] = {};
  const std::uint8_t* rest = nullptr;
  std::size_t rest_size = 0;
};
FuzzCard* g_card = nullptr;

void next_part(std::size_t area) {
  FuzzCard& c = *g_card;
  if (c.rest_size < 112) return;
  std::memcpy(c.mem + area, c.rest, 112);
  c.rest += 112;
  c.rest_size -= 112;
  std::size_t n = c.rest_size < 7056 ? c.rest_size : 7056;
  n = n > 64 ? 64 : n;  // keep runs short; lengths still vary through the block
  std::memcpy(c.mem + area + 0x70, c.rest, n);
  c.rest += n;
  c.rest_size -= n;
  c.mem[area + 0x38] = 1;
  c.mem[area + 0x39] = 0;
  c.mem[area + 0x36] = c.mem[area + 0x37] = 0;
}

std::uint16_t fuzz_put(std::uint32_t offset, const void* src, std::uint32_t len, int) {
  if (offset > sizeof g_card->mem || len > sizeof g_card->mem - offset) return 3;
  std::memcpy(g_card->mem + offset, src, len);
  if ((offset == 0x38 || offset == 0xE38) && len == 2 && g_card->mem[offset] == 0 && g_card->mem[offset + 1] == 0)
    next_part(offset - 0x38);
  return 0;
}

std::uint16_t fuzz_get(std::uint32_t offset, void* dst, std::uint32_t len, int) {
  if (offset > sizeof g_card->mem || len > sizeof g_card->mem - offset) return 3;
  std::memcpy(dst, g_card->mem + offset, len);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ManualClock clock;  // the reader's 10 ms pauses pass at once
  platform::ScopedClock scoped(clock);
  FuzzCard card;
  std::size_t head = size < 8192 ? size : 8192;
  std::memcpy(card.mem, data, head);
  card.rest = data + head;
  card.rest_size = size - head;
  g_card = &card;

  profibus::VendorApi saved = profibus::Vendor();
  profibus::VendorApi api;
  api.put = fuzz_put;
  api.get = fuzz_get;
  profibus::SetVendorApi(api);
  profibus::DprResetHostState(0);
  if (size > 0 && (data[0] & 1)) profibus::DprLayoutSplit(0);

  profibus::DprHeader header;
  profibus::DprDataDesc desc;
  if (profibus::DprGetDpram(&header, 3, &desc, 0) == 0) {
    // Touch every byte the reader claims to have delivered.
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < desc.used_size; ++i) sink = sink ^ desc.data[i];
    (void)sink;
  }
  profibus::DprBufFree(desc);
  profibus::DprResetHostState(0);
  profibus::SetVendorApi(saved);
  g_card = nullptr;
  return 0;
}

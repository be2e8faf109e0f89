// libProfibus.so: our stand-in for the card vendor's memory-access library. It
// maps each opened card's shared file (card_shm.h) and copies bytes in and out
// under the card's process-shared mutex, so calls for one card may come from any
// number of threads and processes at once. The simulated firmware (sim/card)
// works on the same file.
//
// What a real card does at once on a host write happens here, synchronously:
// 1 written to the interrupt byte counts an interrupt; the reset byte asserts
// (5) and releases (0) the reset, and the release boots the card (banner,
// version, ready word); while the card boots, host writes never wipe its banner.
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "profibus_vendor/card_shm.h"
#include "profibus_vendor/vendor_api.h"

#define PB_EXPORT extern "C" __attribute__((visibility("default")))

using pbcard::CardShm;
using pbcard::CardShmMap;
using pbcard::CardState;
using pbcard::ShmLock;
using namespace pbvendor;

namespace {

std::mutex g_cards_mutex;
std::shared_ptr<CardShmMap> g_cards[8];
SimCounters g_counters{};
std::mutex g_counters_mutex;

std::shared_ptr<CardShmMap> card_map(int card) {
  if (card < 0 || card > 7) return nullptr;
  std::lock_guard lock(g_cards_mutex);
  return g_cards[card];
}

bool in_range(std::uint32_t offset, std::uint32_t len) {
  return offset <= pbcard::kMemSize && len <= pbcard::kMemSize - offset;
}

void after_host_write(CardShm* shm, std::uint32_t offset, std::uint32_t len) {
  auto& s = shm->side;
  if (len == 1 && offset == 0x1FFE && shm->mem[0x1FFE] == 1) ++s.interrupts;
  if (len == 1 && offset == 0x1FFD) {
    if (shm->mem[0x1FFD] == 5 && s.state != CardState::halted) {
      s.state = CardState::halted;
      ++s.reset_epoch;
      s.seq_halt = ++s.seq;
    } else if (shm->mem[0x1FFD] == 0 && s.state == CardState::halted) {
      std::memset(shm->mem, 0, 0x1C00);
      s.state = CardState::booting;
      pbcard::write_boot_image(shm);
      s.seq_release = ++s.seq;
    }
  }
  if (offset == 0 && len == 0x1C00) {
    ++s.zero_fills;
    s.seq_zero_fill = ++s.seq;
  }
  if (offset == 0x1C06 && len == 2) {
    std::memcpy(&s.counter, shm->mem + 0x1C06, 2);
    s.seq_counter = ++s.seq;
  }
  // The host's answer to the banner ends the boot at once, so a reset that
  // follows right away still finds a card that had come up.
  if (s.state == CardState::booting && offset <= 0x14 && offset + len >= 0x14 + pbcard::kAnswerSize &&
      std::memcmp(shm->mem + 0x14, s.answer, pbcard::kAnswerSize) == 0) {
    s.state = CardState::running;
    ++s.handshakes;
    s.seq_handshake = ++s.seq;
    return;
  }
  if (s.state == CardState::booting && offset < 0x36) {
    std::memcpy(shm->mem, s.banner, pbcard::kBannerSize);
    shm->mem[0x34] = s.version_minor;
    shm->mem[0x35] = s.version_major;
  }
}

}  // namespace

PB_EXPORT std::uint16_t MYNTMemKonstruktor() {
  std::lock_guard lock(g_counters_mutex);
  ++g_counters.konstruktor_calls;
  return 0;
}

#ifndef PBSIM_NO_DEKONSTRUKTOR
PB_EXPORT std::uint16_t MYNTMemDeKonstruktor() {
  {
    std::lock_guard lock(g_counters_mutex);
    ++g_counters.dekonstruktor_calls;
  }
  std::lock_guard lock(g_cards_mutex);
  for (auto& c : g_cards) c.reset();
  return 0;
}
#endif

PB_EXPORT std::uint16_t MYNTMemInit(int card) {
  {
    std::lock_guard lock(g_counters_mutex);
    ++g_counters.init_calls;
  }
  if (card < 0 || card > 7) return kErrCardAbsent;
  std::lock_guard lock(g_cards_mutex);
  // Always map afresh: a card that was replaced (firmware restarted) has a new file.
  auto map = CardShmMap::open(card);
  if (!map) return kErrCardAbsent;
  g_cards[card] = std::move(map);
  return 0;
}

PB_EXPORT std::uint16_t MYNTMemExit(int card) {
  if (card < 0 || card > 7) return kErrCardAbsent;
  std::lock_guard lock(g_cards_mutex);
  g_cards[card].reset();
  return 0;
}

PB_EXPORT std::uint16_t MYNTMemPut(std::uint32_t offset, const void* src, std::uint32_t len, int card) {
  {
    std::lock_guard lock(g_counters_mutex);
    ++g_counters.put_calls;
    g_counters.last_put_len = len;
  }
  auto map = card_map(card);
  if (!map) return kErrNotOpen;
  if (!map->present()) return kErrCardAbsent;  // the card went after it was opened
  if (!in_range(offset, len) || (len && !src)) return kErrRange;
  CardShm* shm = map->get();
  ShmLock lock(shm);
  if (shm->side.fail_puts) {
    --shm->side.fail_puts;
    return kErrFault;
  }
  ++shm->side.puts;
  if (len) std::memcpy(shm->mem + offset, src, len);
  after_host_write(shm, offset, len);
  return 0;
}

PB_EXPORT std::uint16_t MYNTMemGet(std::uint32_t offset, void* dst, std::uint32_t len, int card) {
  {
    std::lock_guard lock(g_counters_mutex);
    ++g_counters.get_calls;
  }
  auto map = card_map(card);
  if (!map) return kErrNotOpen;
  if (!map->present()) return kErrCardAbsent;  // the card went after it was opened
  if (!in_range(offset, len) || (len && !dst)) return kErrRange;
  CardShm* shm = map->get();
  ShmLock lock(shm);
  if (shm->side.fail_gets) {
    --shm->side.fail_gets;
    return kErrFault;
  }
  ++shm->side.gets;
  if (len) std::memcpy(dst, shm->mem + offset, len);
  return 0;
}

// The repeated read and the single read belong to the vendor's interrupt service,
// which the simulated card does not have; they record their arguments.
PB_EXPORT std::uint16_t MYNTMemReadRepeated(std::uint32_t first, std::uint16_t second,
                                            std::uint32_t* value, void* buffer, int card) {
  std::lock_guard lock(g_counters_mutex);
  ++g_counters.read_repeated_calls;
  g_counters.read_repeated_first = first;
  g_counters.read_repeated_second = second;
  if (value) *value = 0;
  (void)buffer;
  return card == 0 ? 0 : kErrCardAbsent;
}

PB_EXPORT std::uint16_t MYNTMemTerminateReadRepeated(int card) {
  std::lock_guard lock(g_counters_mutex);
  ++g_counters.terminate_calls;
  return card == 0 ? 0 : kErrCardAbsent;
}

PB_EXPORT std::uint16_t MYNTMemRead(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                    std::uint32_t d, int card) {
  std::lock_guard lock(g_counters_mutex);
  ++g_counters.read_calls;
  g_counters.read_args[0] = a;
  g_counters.read_args[1] = b;
  g_counters.read_args[2] = c;
  g_counters.read_args[3] = d;
  return card == 0 ? 0 : kErrCardAbsent;
}

PB_EXPORT std::uint16_t MYNTMemGetPhysAdr(std::uint32_t* address, int card) {
  if (address) *address = 0;
  return card >= 0 && card <= 7 ? 0 : kErrCardAbsent;
}

#ifndef PBSIM_NO_ERROR_MESSAGE
PB_EXPORT std::uint16_t MYGetErrorMessage(std::uint16_t error, char* text, std::uint32_t size) {
  if (!text || size == 0) return 1;
  std::snprintf(text, size, "card library error %u", static_cast<unsigned>(error));
  return 0;
}
#endif

PB_EXPORT const SimCounters* PbSimGetCounters() { return &g_counters; }

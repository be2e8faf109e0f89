// Card memory access (see card_memory.h).
#include "card/card_memory.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "card/vendor_binding.h"
#include "log/service_log.h"
#include "platform/clock.h"

namespace profibus {

namespace {

// Carries requests and answers across the card's dual-port memory in parts, using the vendor
// library's get and put entries. Each of the eight cards has a host-side record with a re-entrant
// mutex, the nesting depth, the layout and the started flag. The transfer routines copy the layout
// once, then take the control-byte lock anew for each part, so a layout change must not fall into
// a running transfer. DprResetHandshake returns to the single layout and sets the started flag,
// which DprResetCard requires and clears.
struct CardHost {
  std::recursive_mutex cs;
  int nest = 0;
  std::uint16_t req_area = 0;
  std::uint16_t ans_area = 0;
  std::uint16_t area_size = kSingleAreaSize;
  std::uint16_t data_size = kSingleDataSize;
  std::uint16_t reset_counter = 0;
  std::atomic<bool> started{false};
};

CardHost g_host[8];
std::mutex g_texts_mutex;
std::string g_banner = "PCI-DP-BUS  CARD-FW ";
std::string g_answer = "HOST-ACK 2001/0501";

bool valid_card(int card) { return card >= 0 && card < 8; }

std::uint16_t get16(const std::uint8_t* b, std::uint32_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}
void set16(std::uint8_t* b, std::uint32_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

PbError put_byte(std::uint32_t off, std::uint8_t v, int card) { return NTMemPut(0, off, &v, 1, card); }

PbError put_word(std::uint32_t area, std::uint32_t off, std::uint16_t v, int card) {
  std::uint8_t b[2];
  set16(b, 0, v);
  return NTMemPut(area, off, b, 2, card);
}

// Writes a byte sequence, stopping at the first failure.
PbError put_bytes(std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> seq, int card) {
  for (auto [off, v] : seq)
    if (PbError r = put_byte(off, v, card)) return r;
  return kOk;
}

void rounded_alloc(DprDataDesc& d, std::uint32_t size) {
  d.data = new (std::nothrow) std::uint8_t[size ? size : 1]();
}

}  // namespace

void DprSetHandshakeTexts(const std::string& banner, const std::string& answer) {
  std::lock_guard l(g_texts_mutex);
  g_banner = banner;
  // Padding or cutting to the exact length keeps the 20-byte compare and the 18-byte write in
  // DprResetHandshake inside the strings.
  g_banner.resize(20, ' ');
  g_answer = answer;
  g_answer.resize(18, ' ');
}

PbError NTMemGet(std::uint32_t area_start, std::uint32_t offset, void* buffer, std::uint32_t length, int card) {
  const VendorApi& v = Vendor();
  if (!v.get) return pbvendor::kErrNotOpen;
  PbError r = 0;
  for (int i = 0; i < 3; ++i)
    if ((r = v.get(area_start + offset, buffer, length, card)) == 0) return 0;
  PbLog(1, "[%d]NTMemGet error %d", card, r);
  return r;
}

PbError NTMemPut(std::uint32_t area_start, std::uint32_t offset, const void* buffer, std::uint32_t length, int card) {
  const VendorApi& v = Vendor();
  if (!v.put) return pbvendor::kErrNotOpen;
  PbError r = 0;
  for (int i = 0; i < 3; ++i) {
    if ((r = v.put(area_start + offset, buffer, length, card)) == 0) return 0;
    PbLog(1, "[%d]NTMemPut error %d", card, r);
  }
  return r;
}

// When the byte writes fail, the mutex is still held and the depth still raised, so an error also
// needs its DprUnlock; the destructor of DprLockGuard sees to that. An invalid card number changes
// neither, here and in DprUnlock.
PbError DprLock(std::uint32_t, int card) {
  if (!valid_card(card)) return kErrParameter;
  CardHost& h = g_host[card];
  h.cs.lock();  // held until the matching DprUnlock
  ++h.nest;
  return put_bytes({{kOffSelectByte, 14}, {kOffLockByte, 10}, {kOffSelectByte, 0}}, card);
}

PbError DprUnlock(std::uint32_t, int card) {
  if (!valid_card(card)) return kErrParameter;
  CardHost& h = g_host[card];
  PbError r = kOk;
  // Inner levels leave the lock byte at 10: from depth 2 the first unlock reaches 1 and writes
  // nothing, the second reaches 0 and clears it.
  if (--h.nest == 0) r = put_bytes({{kOffSelectByte, 14}, {kOffLockByte, 0}, {kOffSelectByte, 0}}, card);
  h.cs.unlock();
  return r;
}

PbError DprInterruptCard(int card) {
  if (!valid_card(card)) return kErrParameter;
  CardHost& h = g_host[card];
  // Entered by hand because DprLock would set the select byte back to 0 before the interrupt byte
  // is pulsed. DprUnlock restores the select byte at the outermost level; inside a caller's lock
  // that happens at the caller's unlock.
  h.cs.lock();
  ++h.nest;
  PbError r = put_byte(kOffSelectByte, 14, card);
  if (!r) r = put_byte(kOffInterruptByte, 1, card);
  if (!r) r = put_byte(kOffInterruptByte, 0, card);
  PbError u = DprUnlock(0, card);
  return r ? r : u;
}

PbError DprSetHostFlag(std::uint16_t value, int card) {
  DprLockGuard lock(card);
  if (lock.result()) return lock.result();
  return put_word(0, kOffHostFlag, value, card);
}

PbError DprLifeCount(int card) {
  DprLockGuard lock(card);
  if (lock.result()) return lock.result();
  std::uint8_t b = 0;
  if (PbError r = NTMemGet(0, kOffLifeCounter, &b, 1, card)) return r;
  ++b;
  return NTMemPut(0, kOffLifeCounter, &b, 1, card);
}

PbError DprBufAlloc(DprDataDesc& desc) {
  // Rounds up to an even size: 7 becomes 8, and 65535 becomes 65536, allocated in full but
  // recorded as 65535. Since used_size is overwritten too, a caller that needs the exact length
  // must keep it elsewhere. An earlier buffer in desc is not released.
  std::uint32_t size = (desc.used_size + 1u) & ~1u;
  rounded_alloc(desc, size);
  if (!desc.data) return kErrNoMemoryData;
  desc.max_size = desc.used_size = static_cast<std::uint16_t>(std::min<std::uint32_t>(size, 0xFFFF));
  return kOk;
}

void DprBufFree(DprDataDesc& desc) {
  delete[] desc.data;
  desc.data = nullptr;
}

PbError DprGetVersion(std::uint8_t* major, std::uint8_t* minor, int card) {
  std::uint8_t cb[kCbSize];
  *major = *minor = 0;
  if (PbError r = NTMemGet(0, 0, cb, kCbSize, card)) return r;
  *major = cb[kOffVersionMajor];
  *minor = cb[kOffVersionMinor];
  return kOk;
}

PbError DprResetCard(std::uint8_t result[2], int card) {
  if (!valid_card(card) || !g_host[card].started) return kErrNotStarted;
  CardHost& h = g_host[card];
  std::uint8_t w[2] = {0, 0};
  NTMemGet(0, kOffResetIndicator, w, 2, card);
  if (get16(w, 0) == 0) {
    h.cs.lock();
    ++h.nest;
    if (!put_byte(kOffSelectByte, 14, card) && !put_byte(kOffResetByte, 5, card)) {
      platform::sleep_ms(500);
      put_byte(kOffResetByte, 0, card);
      platform::sleep_ms(100);
    }
    DprUnlock(0, card);
  }
  platform::sleep_ms(1000);
  {
    DprLockGuard lock(card);
    // Clears offsets 0 to 7167. The reset indicator at 0x1C04 (7172), the ready word and the
    // control bytes lie above that and stay.
    static const std::uint8_t zeros[kSingleAreaSize] = {};
    if (!lock.result()) NTMemPut(0, 0, zeros, kSingleAreaSize, card);
  }
  for (int i = 0; i < 5001; ++i) {
    if (NTMemGet(0, kOffReadyWord, w, 2, card)) break;
    if (get16(w, 0) == kReadyMagic) break;
  }
  {
    DprLockGuard lock(card);
    // Replaces the ready word, so the magic number of this start is not taken for the next one.
    // Successive resets write 0x1111, 0x2222 and so on, modulo 65536.
    h.reset_counter = static_cast<std::uint16_t>(h.reset_counter + 0x1111);
    if (!lock.result()) put_word(0, kOffReadyWord, h.reset_counter, card);
  }
  if (result) result[0] = result[1] = 0;
  h.started = false;
  return kOk;
}

PbError DprResetHandshake(int card) {
  if (!valid_card(card)) return kErrParameter;
  std::string banner, answer;
  {
    std::lock_guard l(g_texts_mutex);
    banner = g_banner;
    answer = g_answer;
  }
  DprLayoutSingle(card);
  PbError result;
  {
    DprLockGuard lock(card);
    result = lock.result();
    char buf[20];
    for (int i = 0; i < 10000; ++i)
      if (NTMemGet(0, kOffBanner, buf, 20, card) == 0 && std::memcmp(buf, banner.data(), 20) == 0) break;
    NTMemPut(0, kOffAnswerText, answer.data(), 18, card);
  }
  g_host[card].started = true;
  return result;
}

PbError TasCheck(std::uint8_t task_count, int card) {
  std::uint8_t cb[kCbSize];
  // The read starts at 0x4C, so the card's count at 0x98 has index 0x98 - 0x4C = 76, within the
  // 112 bytes.
  if (NTMemGet(0, kOffTaskCount, cb, kCbSize, card)) return kErrNotStarted;
  return cb[kOffCardTaskCount - kOffTaskCount] == task_count ? kOk : kErrNotStarted;
}

// Requests get bytes 0 to 3583 and answers 3584 to 7167, so neither waits for the other's area. A
// data part is the area less its control block: 3584 - 112 = 3472.
void DprLayoutSplit(int card) {
  if (!valid_card(card)) return;
  CardHost& h = g_host[card];
  std::lock_guard l(h.cs);
  h.area_size = kSplitAreaSize;
  h.data_size = kSplitDataSize;
  h.req_area = 0;
  h.ans_area = kSplitAreaSize;
}

void DprLayoutSingle(int card) {
  if (!valid_card(card)) return;
  CardHost& h = g_host[card];
  std::lock_guard l(h.cs);
  h.area_size = kSingleAreaSize;
  h.data_size = kSingleDataSize;
  h.req_area = h.ans_area = 0;
}

std::uint16_t DprDataPartSize(int card) {
  if (!valid_card(card)) return 0;
  std::lock_guard l(g_host[card].cs);
  return g_host[card].data_size;
}

// Waits for the mutex, so a thread that does not hold the lock reads 0 after its release; the
// holder itself sees its own depth.
int DprLockCount(int card) {
  if (!valid_card(card)) return 0;
  std::lock_guard l(g_host[card].cs);
  return g_host[card].nest;
}

bool DprCardStarted(int card) { return valid_card(card) && g_host[card].started; }
void DprSetCardStarted(int card, bool started) {
  if (valid_card(card)) g_host[card].started = started;
}

void DprResetHostState(int card) {
  if (!valid_card(card)) return;
  DprLayoutSingle(card);
  CardHost& h = g_host[card];
  std::lock_guard l(h.cs);
  h.reset_counter = 0;
  h.started = false;
}

PbError DprTestPutDpram(int card) {
  if (!valid_card(card)) return kErrParameter;
  std::uint8_t cb[kCbSize];
  std::uint16_t area;
  {
    std::lock_guard l(g_host[card].cs);
    area = g_host[card].req_area;
  }
  if (PbError r = NTMemGet(area, 0, cb, kCbSize, card)) return r;
  if (get16(cb, kCbHostState) == 0 && get16(cb, kCbCardState) == 0) return kOk;
  DprInterruptCard(card);
  return kErrAreaBusy;
}

// For each part the host claims the area with state 2, checks that the card has not claimed it
// too, writes control block and data, then sets state 1. After an error the card may already have
// earlier parts. A wait_count of 0xFFFF polls without limit or pause.
PbError DprPutDpram(const DprHeader& header, std::uint32_t wait_count, const DprDataDesc& desc, int card) {
  if (!valid_card(card)) return kErrParameter;
  CardHost& h = g_host[card];
  std::uint16_t area, dsize;
  {
    std::lock_guard l(h.cs);
    area = h.req_area;
    dsize = h.data_size;
  }
  const std::uint32_t used = desc.used_size;
  if (used && !desc.data) return kErrParameter;
  // With 7056-byte data parts, 7056 bytes need one part and 7057 need two; an empty request still
  // sends one control block.
  const std::uint32_t parts = used / dsize + ((used % dsize || used == 0) ? 1 : 0);
  std::uint32_t remaining = used;
  std::uint32_t index = 0;
  bool ever_busy = false;
  std::uint8_t cb[kCbSize];
  for (;;) {
    bool busy = true;
    PbError r = NTMemGet(area, 0, cb, kCbSize, card);
    // A read error ends the call only on the first pass. Once the area was busy or a part was
    // sent, it counts as busy and is retried within the wait count.
    if (r && !ever_busy && index == 0) return r;
    if (!r && get16(cb, kCbHostState) == 0 && get16(cb, kCbCardState) == 0) {
      DprLockGuard lock(card);
      if (lock.result()) return lock.result();
      // Read again under the lock: the card may have announced an answer since,
      // and the whole block is written back below.
      if (!NTMemGet(area, 0, cb, kCbSize, card) && get16(cb, kCbHostState) == 0 &&
          get16(cb, kCbCardState) == 0) {
        set16(cb, kCbRequestParts, static_cast<std::uint16_t>(get16(cb, kCbRequestParts) + 1));
        // Host and card may claim at the same moment, so the claim is written and then read back;
        // if the card state has become nonzero, the host withdraws and tries again later.
        set16(cb, kCbHostState, 2);
        if (PbError w = NTMemPut(area, 0, cb, kCbSize, card)) return w;
        if (PbError g = NTMemGet(area, 0, cb, kCbSize, card)) return g;
        if (get16(cb, kCbCardState) != 0) {
          put_word(area, kCbHostState, 0, card);
        } else {
          busy = false;
          std::uint32_t len = std::min<std::uint32_t>(remaining, dsize);
          remaining -= len;
          std::memcpy(cb + kCbHeader, &header, sizeof header);
          set16(cb, kCbTotal, static_cast<std::uint16_t>(used));
          set16(cb, kCbPartLength, static_cast<std::uint16_t>(len));
          if (PbError w = NTMemPut(area, 0, cb, kCbSize, card)) return w;
          if (len)
            if (PbError w = NTMemPut(area, kCbData, desc.data + index * dsize, len, card)) return w;
          ++index;
          // Comes last: set any earlier, it would announce a part whose data is still being
          // written.
          PbError w = put_word(area, kCbHostState, 1, card);
          if (!w && index == 1) DprInterruptCard(card);
          if (w) return w;
          if (index == parts) return kOk;
        }
      }
    }
    if (busy) ever_busy = true;
    if (wait_count == 0xFFFF) continue;
    // Passes that sent a part count as well. A count of 5 allows four pauses of 10 ms, because
    // reaching 1 ends the call; 0 allows a single attempt.
    if (wait_count == 0) return kErrWaitUsedUp;
    platform::sleep_ms(10);
    if (--wait_count <= 1) return kErrWaitUsedUp;
  }
}

// Gathers one answer into a new buffer that the caller releases with DprBufFree. desc is emptied
// at the start and filled after the last part, so a failure in the loop leaves it null. An error
// after parts were taken is returned as kErrAreaBusy.
PbError DprGetDpram(DprHeader* header, std::uint32_t wait_count, DprDataDesc* desc, int card) {
  if (!valid_card(card)) return kErrParameter;
  CardHost& h = g_host[card];
  std::uint16_t area, dsize;
  {
    std::lock_guard l(h.cs);
    area = h.ans_area;
    dsize = h.data_size;
  }
  desc->data = nullptr;
  desc->max_size = desc->used_size = 0;
  DprDataDesc data;  // the answer being assembled
  std::uint32_t index = 0;
  std::uint32_t total = 0;
  std::uint32_t got = 0;
  PbError result = kOk;
  std::uint8_t cb[kCbSize];
  // The buffer being assembled goes with an exception (a failing log line).
  try {
    for (;;) {
      PbError r = NTMemGet(area, 0, cb, kCbSize, card);
      if (r) {
        result = r;
        break;
      }
      bool ready = get16(cb, kCbCardState) == 1 && get16(cb, kCbHostState) == 0;
      bool complete = false;
      if (ready) {
        DprLockGuard lock(card);
        if (lock.result()) {
          result = lock.result();
          break;
        }
        if ((r = NTMemGet(area, 0, cb, kCbSize, card))) {
          result = r;
          break;
        }
        ready = get16(cb, kCbCardState) == 1 && get16(cb, kCbHostState) == 0;
        if (ready) {
          set16(cb, kCbAnswerParts, static_cast<std::uint16_t>(get16(cb, kCbAnswerParts) + 1));
          if (index == 0) {
            // Kept apart from data.used_size, which DprBufAlloc rounds up: a 7-byte answer sits in
            // an 8-byte buffer and is reported as 7.
            total = get16(cb, kCbTotal);
            data.used_size = static_cast<std::uint16_t>(total);
            if (DprBufAlloc(data)) {
              result = kErrNoMemoryData;
              break;
            }
          }
          const std::uint32_t len = get16(cb, kCbPartLength);
          // The part must fit the data part and, with the parts before, the total.
          bool fits = get16(cb, kCbTotal) == total && len <= dsize && index * dsize + len <= total &&
                      (len == dsize || index * dsize + len == total);
          // For a total of 8000 in 7056-byte parts, the first must bring 7056 bytes and the second
          // 944. A short part in the middle would leave a gap, since a part's place is index times
          // the data-part size.
          if (fits && len) r = NTMemGet(area, kCbData, data.data + index * dsize, len, card);
          if (r) {
            result = r;
            break;
          }
          if (fits) {
            ++index;
            got = (index - 1) * dsize + len;
          }
          // A part that does not fit is acknowledged too. The card state goes to 0 after data and
          // header are copied out, because the card may then reuse the area.
          NTMemPut(area, 0, cb, kCbSize, card);
          std::memcpy(header, cb + kCbHeader, sizeof *header);
          put_word(area, kCbCardState, 0, card);
          if (!fits) {
            PbLog(1, "[%d]DprGetDpram: part of %d bytes does not fit (total %d), answer dropped", card,
                  static_cast<int>(len), static_cast<int>(total));
            DprBufFree(data);
            index = 0;
            got = 0;
            total = 0;
          } else {
            complete = got == total;
          }
        }
      }
      if (complete) break;
      if (!ready) {
        platform::sleep_ms(10);
        // A count of 5 gives four pauses of 10 ms; the raise to 15 below gives the card about 140
        // ms for its next part.
        if (wait_count <= 2) {
          result = kErrWaitUsedUp;
          break;
        }
        --wait_count;
      } else if (index > 0 && wait_count < 15) {
        // A multi-part answer under way: give the card time for the next part. Raised
        // only when a part arrived, so a card that stops half-way still times out.
        wait_count = 15;
      }
      sched_yield();
    }
  } catch (...) {
    DprBufFree(data);
    throw;
  }
  if (result) {
    bool had_parts = index > 0;
    DprBufFree(data);
    return had_parts ? kErrAreaBusy : result;
  }
  desc->data = data.data;
  desc->used_size = static_cast<std::uint16_t>(total);
  desc->max_size = data.max_size;
  // The buffer is already handed over, so the caller owns it even when the interrupt returns an
  // error.
  return DprInterruptCard(card);
}

}  // namespace profibus

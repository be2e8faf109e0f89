// The simulated card's firmware loop (see card_firmware.h).
#include "card_firmware.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace pbcard {

namespace {

// Plays the card from a thread that polls the shared memory: each step() notes host events, takes
// at most one request part, lets the bus answer parked requests and offers at most one answer
// part. The host sets the word at kHostState to 1 to hand over a part and the firmware clears it;
// kCardState works the other way round. A complete request passes through handle(), and its answer
// through finish() into answers_, from which offer_answer() sends it in parts. Locks are taken in
// the order card memory, bus_mutex_, mutex_, since the bus traces while it is held.
constexpr std::uint32_t kHostState = 0x36, kCardState = 0x38, kHeader = 0x3A, kAnswerParts = 0x46,
                        kTotal = 0x6C, kPartLen = 0x6E, kData = 0x70;

std::uint16_t w16(const std::uint8_t* p, std::uint32_t off) {
  return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
}
void s16(std::uint8_t* p, std::uint32_t off, std::uint16_t v) {
  p[off] = static_cast<std::uint8_t>(v);
  p[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The layer fills the upper half, so no two pairs share a key: 4600/64 becomes 0x11F80040.
std::uint32_t key(std::uint16_t layer, std::uint16_t code) { return (std::uint32_t{layer} << 16) | code; }

// Card-order bytes of a 32-bit value: high half first, each half little-endian.
void put_u32(std::vector<std::uint8_t>& d, std::uint32_t v) {
  // 0x12345678 is stored as 34 12 78 56.
  d.push_back(static_cast<std::uint8_t>(v >> 16));
  d.push_back(static_cast<std::uint8_t>(v >> 24));
  d.push_back(static_cast<std::uint8_t>(v));
  d.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::uint16_t SimRequest::u16(std::size_t i) const {
  // Bytes past the end read as 0, so a short request gives zeros instead of an access outside the
  // data.
  std::uint8_t lo = i < data.size() ? data[i] : 0;
  std::uint8_t hi = i + 1 < data.size() ? data[i + 1] : 0;
  return static_cast<std::uint16_t>(lo | (hi << 8));
}

CardFirmware::CardFirmware(Options options) : options_(std::move(options)) {}

CardFirmware::~CardFirmware() { stop(); }

bool CardFirmware::start() {
  if (thread_.joinable()) return true;
  map_ = CardShmMap::create(options_.card, options_.banner, options_.answer);
  if (!map_) return false;
  {
    // The boot image is complete before the thread starts, so the first step() already finds it.
    ShmLock lock(map_->get());
    map_->get()->side.reset_indicator = options_.reset_indicator;
    write_boot_image(map_->get());
  }
  stop_ = false;
  thread_ = std::thread([this] { run(); });
  return true;
}

void CardFirmware::stop() {
  stop_ = true;
  // step() uses map_ without a check, so the thread must have ended before the mapping is
  // released.
  if (thread_.joinable()) thread_.join();
  if (map_) {
    ::unlink(map_->path().c_str());
    map_.reset();
  }
}

// Takes mutex_, which is not recursive, so no caller may hold it.
void CardFirmware::add_trace(std::string line) {
  std::lock_guard l(mutex_);
  trace_.push_back(std::move(line));
}

std::vector<std::string> CardFirmware::trace() const {
  std::lock_guard l(mutex_);
  return trace_;
}

// Searches the whole trace, so a line from before the call counts too. The check runs at least
// once, even with 0 ms, and the sleep is outside the lock so that the firmware can add lines.
bool CardFirmware::wait_trace(const std::string& prefix, int ms) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    {
      std::lock_guard l(mutex_);
      for (const auto& t : trace_)
        if (t.rfind(prefix, 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::vector<SimRequest> CardFirmware::requests() const {
  std::lock_guard l(mutex_);
  return requests_;
}

void CardFirmware::set_status(std::uint16_t layer, std::uint16_t code, std::uint16_t status) {
  std::lock_guard l(mutex_);
  statuses_[key(layer, code)] = status;
}

// A withheld request is still traced and recorded, but handle() drops it before it has any effect,
// so the bus does not see it.
void CardFirmware::withhold(std::uint16_t layer, std::uint16_t code) {
  std::lock_guard l(mutex_);
  withheld_.insert(key(layer, code));
}

// Goes straight into the queue, past the statuses and overrides that finish() applies.
void CardFirmware::inject(SimAnswer answer) {
  std::lock_guard l(mutex_);
  answers_.push_back(std::move(answer));
}

void CardFirmware::keep_task_memory(std::uint8_t tasks) {
  std::lock_guard l(mutex_);
  kept_tasks_ = tasks;
}

void CardFirmware::override_answer(std::uint16_t layer, std::uint16_t code, std::uint16_t status,
                                   std::vector<std::uint8_t> data) {
  SimAnswer a;
  a.header.status = status;
  a.data = std::move(data);
  std::lock_guard l(mutex_);
  overrides_[key(layer, code)] = std::move(a);
}

std::uint32_t CardFirmware::interrupts() const {
  if (!map_) return 0;
  ShmLock lock(map_->get());
  return map_->get()->side.interrupts;
}

void CardFirmware::run() {
  while (!stop_) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Drops what a reset loses, injected answers included. Statuses, withheld codes, overrides and the
// kept task count stay. current_ and announced_ must be cleared together, because offer_answer()
// reads current_ whenever announced_ is set.
void CardFirmware::forget() {
  split_ = false;
  tasmem_done_ = false;
  assembling_active_ = false;
  current_.reset();
  announced_ = false;
  {
    std::lock_guard l(mutex_);
    answers_.clear();
  }
  std::lock_guard b(bus_mutex_);
  bus_.reset();
}

void CardFirmware::step() {
  CardShm* shm = map_->get();
  ShmLock lock(shm);
  SidePage& s = shm->side;
  std::uint8_t* mem = shm->mem;
  // The host events since the last poll, in the order they happened.
  std::vector<std::pair<std::uint32_t, std::string>> events;
  auto seen = [&](std::uint32_t stamp, std::string what) {
    // A stamp above last_seq_ is new since the last poll. Each kind has one stamp, so two resets
    // between polls show as one.
    if (stamp > last_seq_) events.emplace_back(stamp, std::move(what));
  };
  seen(s.seq_halt, "reset asserted");
  seen(s.seq_release, "reset released");
  seen(s.seq_zero_fill, "zero fill");
  char counter[32];
  std::snprintf(counter, sizeof counter, "counter %04X", s.counter);
  seen(s.seq_counter, counter);
  seen(s.seq_handshake, "handshake");
  // Sorting by stamp replays the events in their real order, whatever order they were collected in
  // above.
  std::sort(events.begin(), events.end());
  for (auto& [stamp, what] : events) {
    if (what == "reset asserted") forget();
    if (what == "handshake") split_ = false;
    add_trace(what);
  }
  last_seq_ = s.seq;
  if (s.state == CardState::booting) return;
  if (s.state != CardState::running || mem[0x1FFC] == 10) return;
  // With the 0x70 bytes before the data, a split request area ends at 112 + 3472 = 3584 = 0x0E00,
  // exactly where the answer area begins.
  const std::uint16_t data_size = split_ ? 3472 : 7056;
  take_request_part(mem, data_size);
  std::vector<SimAnswer> later;
  {
    std::lock_guard b(bus_mutex_);
    // Polled after the request part, so a telegram sent in this step can already satisfy a parked
    // fetch.
    bus_.poll(later);
  }
  for (auto& a : later) finish(std::move(a));
  offer_answer();
}

void CardFirmware::take_request_part(std::uint8_t* area, std::uint16_t data_size) {
  if (w16(area, kHostState) != 1) return;
  SimHeader h;
  std::memcpy(&h, area + kHeader, sizeof h);
  std::uint16_t total = w16(area, kTotal);
  std::uint16_t len = w16(area, kPartLen);
  // The first part fixes the header; those of later parts are ignored. In the unsplit area a
  // request of 8000 bytes comes as 7056 and then 944.
  if (!assembling_active_) {
    assembling_ = SimRequest{};
    assembling_.header = h;
    assembling_active_ = true;
  }
  // A part too long for the area or for the announced total discards everything collected, without
  // an answer, and the next part begins a new request.
  if (len > data_size || assembling_.data.size() + len > total) {
    add_trace("bad request part");
    assembling_active_ = false;
  } else {
    assembling_.data.insert(assembling_.data.end(), area + kData, area + kData + len);
  }
  // Cleared for a bad part too, so that the host can go on, and before handle(), because
  // offer_answer() does not write while this word is set.
  s16(area, kHostState, 0);
  if (assembling_active_ && assembling_.data.size() == total) {
    assembling_active_ = false;
    SimRequest r = std::move(assembling_);
    char b[64];
    std::snprintf(b, sizeof b, "req %u/%u len %zu", r.header.layer, r.header.code, r.data.size());
    add_trace(b);
    {
      std::lock_guard l(mutex_);
      requests_.push_back(r);
    }
    handle(r);
  }
}

void CardFirmware::handle(const SimRequest& r) {
  SimAnswer a;
  a.header = r.header;
  std::uint16_t layer = r.header.layer, code = r.header.code;
  {
    std::lock_guard l(mutex_);
    if (withheld_.count(key(layer, code))) return;
  }
  // Holds for layers without a case below. Bus answers start from status 0 instead.
  a.header.status = options_.default_status;
  if (CardBus::handles(layer)) {
    std::vector<SimAnswer> now;
    {
      std::lock_guard b(bus_mutex_);
      bus_.take(r, now);
    }
    for (auto& n : now) finish(std::move(n));
    return;
  }
  if (layer == 6100 && code == 4) {
    std::uint16_t sub = r.u16(0);
    char b[48];
    if (sub == 1) {
      std::snprintf(b, sizeof b, "tasmem 1 tasks %u", r.byte(2));
      std::optional<std::uint8_t> kept;
      {
        std::lock_guard l(mutex_);
        kept = kept_tasks_;
      }
      // A kept layout wins over tasmem_done_, so even the first request after a reset is refused.
      // Otherwise the first one sets the count and later ones get 6164 until forget().
      if (kept) {
        a.header.status = 6164;
        map_->get()->mem[0x98] = *kept;
      } else if (tasmem_done_) {
        a.header.status = 6164;
      } else {
        a.header.status = 0;
        tasmem_done_ = true;
        map_->get()->mem[0x98] = r.byte(2);
      }
    } else {
      std::snprintf(b, sizeof b, "tasmem %u", sub);
      a.header.status = 0;
      // Takes effect in this same step: offer_answer() reads split_ afresh and uses the second
      // half from then on.
      if (sub == 2) split_ = true;
    }
    add_trace(b);
  } else if (layer == 3700 && code == 51) {
    char b[80];
    std::snprintf(b, sizeof b, "clock set %u %u %u %u %u %u", r.u16(0), r.u16(2), r.u16(4), r.u16(6), r.u16(8),
                  r.u16(10));
    add_trace(b);
    a.header.status = 0;
    put_u32(a.data, options_.clock_value);
  } else if (layer == 3700 && code == 2) {
    // The host must send back the value it got from 3700/51. A wrong one shows only in the trace;
    // the status is 0 either way.
    add_trace(r.u32(0) == options_.clock_value ? "clock start" : "clock start with a wrong value");
    a.header.status = 0;
  } else if (layer == kEchoLayer) {
    a.header.status = 0;
    a.data = r.data;
  }
  finish(std::move(a));
}

void CardFirmware::finish(SimAnswer a) {
  const std::uint32_t k = key(a.header.layer, a.header.code);
  std::lock_guard l(mutex_);
  if (auto it = statuses_.find(k); it != statuses_.end()) a.header.status = it->second;
  // Applied after the lasting status, so an override wins for one answer. With status 4606 set and
  // an override of 0, the next answer has 0 and the one after it 4606.
  if (auto it = overrides_.find(k); it != overrides_.end()) {
    a.header.status = it->second.header.status;
    a.data = std::move(it->second.data);
    overrides_.erase(it);
  }
  answers_.push_back(std::move(a));
}

void CardFirmware::offer_answer() {
  std::uint8_t* area = map_->get()->mem + (split_ ? 0x0E00 : 0);
  const std::uint16_t data_size = split_ ? 3472 : 7056;
  if (announced_) {
    if (w16(area, kCardState) != 0) return;  // the host has not taken the part yet
    announced_ = false;
    if (w16(area, kAnswerParts) != parts_taken_at_announce_) {
      ++part_;
      std::size_t size = current_->data.size();
      // For 8000 bytes unsplit, part 1 starts at 7056 and is sent; part 2 would start at 14112, so
      // the answer is done. Exactly 7056 bytes, or none, take one part.
      if (part_ * data_size >= size) current_.reset();
    }
    // Otherwise the announcement was overwritten before the host took it: again.
  }
  if (!current_) {
    std::lock_guard l(mutex_);
    if (answers_.empty()) return;
    current_ = std::move(answers_.front());
    answers_.pop_front();
    part_ = 0;
  }
  // In the unsplit area requests and answers use the same bytes, so a request part not yet taken
  // must not be overwritten. The answer stays in current_ for a later step.
  if (w16(area, kCardState) != 0 || w16(area, kHostState) != 0) return;
  const std::size_t size = current_->data.size();
  const std::size_t off = part_ * data_size;
  const std::size_t len = std::min<std::size_t>(size - off, data_size);
  std::memcpy(area + kHeader, &current_->header, sizeof(SimHeader));
  // A set total replaces only the announced size; part lengths and the number of parts still
  // follow the real data.
  s16(area, kTotal, current_->total.value_or(static_cast<std::uint16_t>(size)));
  s16(area, kPartLen, static_cast<std::uint16_t>(len));
  if (len) std::memcpy(area + kData, current_->data.data() + off, len);
  parts_taken_at_announce_ = w16(area, kAnswerParts);
  // Set last, once header, lengths and data are in place.
  s16(area, kCardState, 1);
  announced_ = true;
  if (size == 0) {
    // A one-part answer without data: done once taken.
  }
}

}  // namespace pbcard

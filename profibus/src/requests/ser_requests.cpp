// The serial-layer requests (see ser_requests.h).
#include "requests/ser_requests.h"

#include <array>
#include <cstring>
#include <mutex>
#include <new>

#include "card/card_memory.h"
#include "format/dpr_records.h"
#include "queues/task_queues.h"
#include "requests/card_data.h"

namespace profibus {

namespace {

// Builds the serial-layer requests, sends them through CardRequest and reads the answers after
// checking their length. The last station list of each card and channel is kept here: SerStatusReq
// stores it, SerStationList hands out copies and SerInitReq discards it, all under the card's
// mutex. The Nowait requests return a single word from the card, while the Check requests wait for
// a frame and hand back the address that came with it.
struct StationLists {
  std::mutex mutex;
  std::array<std::vector<std::uint8_t>, 2> lists;
};

// The lists are created on first use and live as long as the process. An invalid card gives
// nullptr, which callers have to test.
StationLists* station_lists(int card) {
  static StationLists all[kMaxCards];
  return card >= 0 && card < kMaxCards ? &all[card] : nullptr;
}

// The four zero bytes fill the place of the descriptor's "p" item; the frame itself follows as raw
// data.
std::string frame_fixed(const TYtelAddr& address, std::uint16_t value, std::uint16_t max_size, std::size_t used) {
  return RecordBytes(address) + Le16Bytes(value) + Le16Bytes(max_size) +
         Le16Bytes(static_cast<std::uint16_t>(used)) + std::string(4, '\0');
}

// A data descriptor ("ssp", 8 bytes) at `at`, its data, then a status byte ("b").
PbError read_frame(const std::vector<std::uint8_t>& answer, std::size_t at, SerFrame* out, PbError no_memory) {
  if (answer.size() < at + 8) return kErrTelDataLength;
  const std::uint16_t used = HostU16(answer, at + 2);
  const std::size_t data_at = at + 8;
  if (data_at + used > answer.size()) return kErrTelDataLength;
  // The length checks come first, so a caller that passes no frame still learns of a malformed
  // answer.
  if (!out) return kOk;
  try {
    out->data = CardRawBytes(answer, data_at, used);
  } catch (const std::bad_alloc&) {
    return no_memory;
  }
  out->max_size = HostU16(answer, at);
  // The status follows the data padded to even, in the second byte of its pair: with used = 5 the
  // data takes 6 bytes and the status is at data_at + 7. An answer that ends before it gives
  // status 0.
  const std::size_t status_at = data_at + (used + 1u) / 2 * 2;
  out->status = status_at + 1 < answer.size() ? answer[status_at + 1] : 0;
  return kOk;
}

// The address record an answer gives back ("3bs").
void read_address(const std::vector<std::uint8_t>& answer, TYtelAddr& address) {
  // Reads 8 bytes without looking at the size; both callers have already rejected shorter answers.
  std::uint8_t a[8];
  std::memcpy(a, answer.data(), 8);
  DprConvert(a, a, "3bs");
  std::memcpy(&address, a, 8);
}

// A request whose answer is one 16-bit value (an invoke id, a value): the card's
// error, kErrTelDataLength for a shorter answer, else the value in *out.
PbError word_request(std::uint16_t code, std::string data, std::uint16_t* out, int card) {
  std::vector<std::uint8_t> a;
  PbError r = CardRequest(kLayerSerial, code, std::move(data), 10000, &a, card);
  if (r) return r;
  if (a.size() < 2) return kErrTelDataLength;
  if (out) *out = HostU16(a, 0);
  return kOk;
}

}  // namespace

// Rewrites the card's list in place: a 10-byte head, one state byte per station padded to even, a
// table of 4-byte entries, then the records. Offsets from the start of the buffer replace the
// card's pointers, so the list stays valid when copied. A buffer shorter than the head is left
// alone, and *head with it.
void SerParseStationList(std::vector<std::uint8_t>& buf, SerStationListHead* head) {
  if (buf.size() < 10) return;
  DprConvert(buf.data(), buf.data(), "bpp");
  const std::uint8_t count = buf[0];
  const std::size_t states = 10;
  const std::size_t even_count = (count + 1u) / 2 * 2;
  // With 3 stations the states start at 10 and take 4 bytes, the table starts at 14, and the first
  // record is at 14 + 12 = 26.
  const std::size_t table = states + even_count;
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(buf.data() + at, &v, 4); };
  put32(2, static_cast<std::uint32_t>(states));
  put32(6, static_cast<std::uint32_t>(table));
  if (states + even_count <= buf.size())
    for (std::size_t i = states; i + 1 < states + even_count; i += 2) std::swap(buf[i], buf[i + 1]);
  std::size_t at = table + 4u * count;
  for (std::size_t i = 0; i < count; ++i) {
    if (states + i >= buf.size() || table + 4 * i + 4 > buf.size()) break;
    std::uint32_t entry = 0;
    std::memcpy(&entry, buf.data() + table + 4 * i, 4);
    // Such a station has no record in the list, so the position must not move on for it.
    if (buf[states + i] == 'Q' || entry == 0) continue;
    if (at + 4 > buf.size()) break;
    int length = 4;
    // A record is as long as its four length bytes plus the signed sum of their values: 3, 2, 0, 0
    // gives 9, and the next record starts 10 bytes on. The sum does not depend on byte order, so
    // it can be taken before the pairs are exchanged.
    for (int k = 0; k < 4; ++k) length += static_cast<std::int8_t>(buf[at + k]);
    // A length below its own four bytes, or one that runs past the list, ends the
    // walk: it cannot be a record.
    const std::size_t even = (static_cast<std::size_t>(length < 0 ? 0 : length) + 1) / 2 * 2;
    if (length < 4 || at + even > buf.size()) break;
    put32(table + 4 * i, static_cast<std::uint32_t>(at));
    for (std::size_t k = at; k + 1 < at + even; k += 2) std::swap(buf[k], buf[k + 1]);
    at += even;
  }
  // Filled even when the walk ended early; table entries not reached then keep the value the card
  // sent.
  if (head) {
    head->count = buf[0];
    head->flag = buf[1];
    head->states = static_cast<std::uint32_t>(states);
    head->table = static_cast<std::uint32_t>(table);
  }
}

PbError SerInitReq(const std::uint8_t (&head)[8], const std::uint8_t (&params)[40], std::uint16_t value, int card) {
  // Old lists go before the request is sent, so they are gone even if the initialisation fails.
  // Swapping with an empty vector also releases the memory, which clear would not.
  if (StationLists* s = station_lists(card)) {
    std::lock_guard l(s->mutex);
    for (auto& list : s->lists) std::vector<std::uint8_t>().swap(list);
  }
  std::string fixed(reinterpret_cast<const char*>(head), 8);
  fixed.append(reinterpret_cast<const char*>(params), 40);
  fixed += Le16Bytes(value);
  return CardRequest(kLayerSerial, 1, CardRequestData(fixed, "2bp_s11b3s1bl2b_s"), 10000, nullptr, card);
}

PbError SerChannelCtrlReq(const TYtelAddr& address, std::uint16_t sub, const SerPollList* poll, int card) {
  // Handled ahead of the started check, so a reset can also be requested for a card that is not
  // running.
  if (sub == kSerCtrlReset) {
    std::uint8_t result[2] = {0xFF, 0xFF};
    return DprResetCard(result, card);
  }
  if (!DprCardStarted(card)) return kErrNotStarted;
  if (sub != kSerCtrlPollList) return kErrSerSubFunction;
  const std::size_t count = poll ? poll->entries.size() : 0;
  // The count travels in 16 bits, and each entry needs its own priority.
  if (count > 0xFFFF || (poll && poll->prios.size() != count)) return kErrParameter;
  std::string fixed = RecordBytes(address) + Le16Bytes(sub) + Le16Bytes(poll ? poll->value : 0) +
                      Le16Bytes(static_cast<std::uint16_t>(count)) + std::string(8, '\0');
  std::string data = CardRequestData(fixed, "3bs_s_sspp");
  // Each address is converted on its own, because the descriptor describes one record.
  for (std::size_t i = 0; i < count; ++i) data += CardRequestData(RecordBytes(poll->entries[i]), "3bs");
  // The empty descriptor converts nothing, so the data built so far passes through and just the
  // priorities get their pairs exchanged.
  if (count) data = CardRequestData(data, "", poll->prios.data(), count);
  return CardRequest(kLayerSerial, 4, std::move(data), 10000, nullptr, card);
}

PbError SerStatusReq(const TYtelAddr& address, std::uint16_t sub, std::uint16_t* lsap, SerStationListHead* head,
                     int card) {
  if (!DprCardStarted(card)) return kErrNotStarted;
  // The channel is used below as the index into the card's two lists.
  if (address.chanAddr > 1) return kErrSerChannel;
  if (sub != kSerStatusStationList && sub != kSerStatusLsap) return kErrSerSubFunction;
  std::vector<std::uint8_t> answer;
  PbError r = CardRequest(kLayerSerial, 5, CardRequestData(RecordBytes(address) + Le16Bytes(sub), "3bs_s"), 10000,
                          &answer, card);
  if (r) return r;
  if (sub == kSerStatusLsap) {
    if (answer.size() < 2) return kErrTelDataLength;
    if (lsap) *lsap = HostU16(answer, 0);
    return kOk;
  }
  StationLists* s = station_lists(card);
  if (!s) return kErrParameter;
  // Locked only after the card has answered, so readers of the stored list do not wait for the
  // round trip.
  std::lock_guard l(s->mutex);
  std::vector<std::uint8_t>& list = s->lists[address.chanAddr];
  // The old list is dropped before the new answer is checked; after a short answer or lack of
  // memory SerStationList returns an empty list, not an outdated one.
  std::vector<std::uint8_t>().swap(list);
  if (answer.size() < 10) return kErrTelDataLength;
  try {
    list = answer;
  } catch (const std::bad_alloc&) {
    return kErrSerNoMemoryList;
  }
  SerParseStationList(list, head);
  return kOk;
}

std::vector<std::uint8_t> SerStationList(int card, int channel) {
  StationLists* s = station_lists(card);
  if (!s || channel < 0 || channel > 1) return {};
  std::lock_guard l(s->mutex);
  // The copy is made while the lock is held, so the caller's list is unaffected by a later
  // refresh.
  return s->lists[channel];
}

PbError SerPutReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t max_size, std::string_view frame,
                  std::uint16_t timeout, SerFrame* answer, int card) {
  // The frame's length is sent as a 16-bit value, which a larger frame would truncate.
  if (frame.size() > 0xFFFF) return kErrParameter;
  std::vector<std::uint8_t> a;
  PbError r = CardRequest(kLayerSerial, 51,
                          CardRequestData(frame_fixed(address, value, max_size, frame.size()), "3bs_s_ssp",
                                          frame.data(), frame.size(), Le16Bytes(timeout)),
                          FlowWaitMs(timeout), &a, card);
  if (r) return r;
  return read_frame(a, 0, answer, kErrSerNoMemory);
}

PbError SerPutNowaitReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t max_size,
                        std::string_view frame, std::uint16_t* invoke, int card) {
  if (frame.size() > 0xFFFF) return kErrParameter;
  return word_request(52,
                      CardRequestData(frame_fixed(address, value, max_size, frame.size()), "3bs_s_ssp",
                                      frame.data(), frame.size()),
                      invoke, card);
}

PbError SerPutCheckReq(TYtelAddr& address, std::uint16_t invoke, std::uint16_t timeout, SerFrame* answer, int card) {
  std::vector<std::uint8_t> a;
  PbError r = CardRequest(kLayerSerial, 53,
                          CardRequestData(RecordBytes(address) + Le16Bytes(invoke) + Le16Bytes(timeout), "3bs_s_s"),
                          FlowWaitMs(timeout), &a, card);
  if (r) return r;
  // 8 bytes of address, 2 with the status and 8 of descriptor.
  if (a.size() < 18) return kErrTelDataLength;
  TYtelAddr back;
  read_address(a, back);
  // The status byte sits ahead of the descriptor here ("3bs_b_ssp").
  std::vector<std::uint8_t> rest(a.begin() + 10, a.end());
  // The frame is read into a local first, so neither the address nor *answer changes unless the
  // whole answer is valid.
  SerFrame f;
  r = read_frame(rest, 0, &f, kErrSerNoMemory);
  if (r) return r;
  // Replaces the status read_frame looked for behind the data; in this answer it is the second
  // byte of the pair after the address.
  f.status = a[9];
  address = back;
  if (answer) *answer = std::move(f);
  return kOk;
}

PbError SerGetNowaitReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t* answer, int card) {
  return word_request(54, CardRequestData(RecordBytes(address) + Le16Bytes(value), "3bs_s"), answer, card);
}

PbError SerGetCheckReq(TYtelAddr& address, std::uint16_t value, std::uint16_t timeout, SerFrame* answer, int card) {
  std::vector<std::uint8_t> a;
  PbError r = CardRequest(kLayerSerial, 55,
                          CardRequestData(RecordBytes(address) + Le16Bytes(value) + Le16Bytes(timeout), "3bs_s_s"),
                          FlowWaitMs(timeout), &a, card);
  if (r) return r;
  // 8 bytes of address and 8 of descriptor; the status comes behind the data here, where
  // read_frame finds it.
  if (a.size() < 16) return kErrTelDataLength;
  TYtelAddr back;
  read_address(a, back);
  r = read_frame(a, 8, answer, kErrSerNoMemoryData);
  // The caller's address is replaced only when the frame was read completely.
  if (r == kOk) address = back;
  return r;
}

}  // namespace profibus

// The telegram-manager and system-bus requests (see tel_requests.h).
#include "requests/tel_requests.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>

#include "format/dpr_records.h"
#include "log/service_log.h"
#include "queues/task_queues.h"
#include "requests/card_data.h"

namespace profibus {

namespace {

// Packs each request's arguments into a byte string, runs one round trip to the card and copies
// the answer out only after checking its length. Sends share send_request. Received telegrams
// share read_received, whose callers must first make sure that the 12-byte head is there. The
// host-task table is the only state kept between calls: TelInitReq empties it, TelTInstallReq adds
// to it, and TelSpontLookup and TelHostTasks read it, each under the table's own mutex.
struct HostTaskTable {
  std::mutex mutex;
  std::array<TelTaskRecord, kHostTasks> entries{};
};

// Gives null for a card outside 0 to kMaxCards - 1, so callers must test the pointer before
// locking.
HostTaskTable* task_table(int card) {
  static HostTaskTable tables[kMaxCards];
  return card >= 0 && card < kMaxCards ? &tables[card] : nullptr;
}

// The send record and data descriptor ahead of a telegram's data (24 bytes).
std::string send_fixed(std::uint16_t handle, const TYtelSendAnf_& send) {
  std::string f = Le16Bytes(handle);
  // These 10 bytes are copied straight from the start of the record, so its member order and
  // packing must not change. The whole head adds up to 2 + 10 + 4 + 2 + 2 + 4 = 24 bytes.
  f.append(reinterpret_cast<const char*>(&send), 10);  // stnAdr, flussKont, ack, antwort, moreData, pad
  f.append(4, '\0');                                  // address of the descriptor: filler
  f += Le16Bytes(send.bufferMaxSize);
  f += Le16Bytes(send.bufferUsedSize);
  f.append(4, '\0');  // address of the data: filler
  return f;
}

PbError send_request(std::uint16_t code, std::uint16_t handle, const TYtelSendAnf_& send, std::string_view data,
                     std::vector<std::uint8_t>* answer, int card) {
  const std::uint16_t used = send.bufferUsedSize;
  // Must come before the data is passed on, because `used` bytes are taken from data.data(): 100
  // used with only 80 given would read past the end.
  if (used > data.size()) return kErrParameter;
  std::string d = CardRequestData(send_fixed(handle, send), "s_bsbbssp_ssp", data.data(), used);
  return CardRequest(kLayerTelegram, code, std::move(d), FlowWaitMs(send.flussKont.timeout), answer, card);
}

// Reads a received-answer record ("2bssp") and its data at `at`.
PbError read_received(const std::vector<std::uint8_t>& answer, std::size_t at, TYtelEmpfAntw_* record,
                      std::vector<std::uint8_t>* data, PbError no_memory) {
  std::uint8_t head[12];
  std::memcpy(head, answer.data(), 12);
  // Converted in a local copy, since the caller's answer is const and still holds the data bytes
  // as sent.
  DprConvert(head, head, "2bssp");
  TYtelEmpfAntw_ rec;
  std::memcpy(&rec, head, sizeof rec);
  const std::uint16_t used = rec.bufferUsedSize;
  // With data at 14 and 10 bytes used, an answer of 24 bytes passes and one of 23 is refused.
  if (at + used > answer.size()) return kErrTelDataLength;
  if (record) *record = rec;
  if (data) {
    try {
      *data = CardRawBytes(answer, at, used);
    } catch (const std::bad_alloc&) {
      // By now *record is already filled; only the data is lacking. The caller chooses the code,
      // so get and queue requests report different errors.
      return no_memory;
    }
  }
  return kOk;
}

}  // namespace

PbError SbusInitReq(const SbusInitRecord& record, int card) {
  return CardRequest(kLayerSysBus, 1, CardRequestData(RecordBytes(record), "2bl"), 30000, nullptr, card);
}

PbError SbusGetZustWait(std::uint32_t wait_ms, std::uint32_t state, int card) {
  std::uint16_t status = 0;
  // The driver waits 10 seconds longer than the card is asked to, so a wait of 5000 ms gives the
  // card's own answer up to 15000 ms to arrive.
  PbError r = CardRequestStatus(kLayerSysBus, 51, CardRequestData(Le32Bytes(wait_ms) + Le32Bytes(state), "2l"),
                                wait_ms + 10000u, nullptr, &status, card);
  if (r == kOk && status != 0) PbLog(5, "[%d]SbusGetZustWait = %d", card, status);
  return r;
}

PbError TelInitReq(const TelInitRecord& record, int card) {
  PbError r = CardRequest(kLayerTelegram, 1, CardRequestData(RecordBytes(record), "sbl"), 100000, nullptr, card);
  if (r) return r;
  // Reached only once the card has accepted the init, so a refused init leaves the old tasks in
  // place. If the second request fails, the table is already empty.
  if (HostTaskTable* t = task_table(card)) {
    std::lock_guard l(t->mutex);
    t->entries.fill(TelTaskRecord{});
  }
  return CardRequest(kLayerTelegram, 58, {}, 10000, nullptr, card);
}

PbError TelTInstallReq(TelTaskRecord& task, int card) {
  if (task.value > 10) {
    HostTaskTable* t = task_table(card);
    if (!t) return kErrParameter;
    std::lock_guard l(t->mutex);
    // A value of 0 can mark a free entry because only values above 10 are ever stored here.
    auto free_entry = std::find_if(t->entries.begin(), t->entries.end(),
                                   [](const TelTaskRecord& e) { return e.value == 0u; });
    if (free_entry == t->entries.end()) return kErrTelTaskTable;
    *free_entry = task;
    // The table keeps the original value, while the caller's record is changed too: a task given
    // with 500 is stored as 500 and comes back as 3.
    task.value = 3;
  }
  return CardRequest(kLayerTelegram, 56, CardRequestData(RecordBytes(task), "b_l"), 10000, nullptr, card);
}

PbError TelTDeInstallReq(std::uint8_t lowest, std::uint8_t highest, int card) {
  // Built from a character list, since the zero pad bytes would end a C string early.
  std::string f{static_cast<char>(lowest), '\0', static_cast<char>(highest), '\0'};
  return CardRequest(kLayerTelegram, 67, CardRequestData(f, "b_b"), 10000, nullptr, card);
}

PbError TelConnectReq(const TYtelVerbAufb& verbAufb, std::uint16_t* handle, std::uint8_t* state, int card) {
  // Read before the handle is cleared, so that the request still carries the caller's value while
  // a failure leaves 0 behind.
  const std::uint16_t sent = *handle;
  *handle = 0;
  std::vector<std::uint8_t> answer;
  PbError r = CardRequest(kLayerTelegram, 51, CardRequestData(RecordBytes(verbAufb) + Le16Bytes(sent), "3b_s"),
                          10000, &answer, card);
  if (r) return r;
  // The "sb" conversion works in place on four bytes, though only three of them are used
  // afterwards.
  if (answer.size() < 4) return kErrTelDataLength;
  DprConvert(answer.data(), answer.data(), "sb");
  *handle = HostU16(answer, 0);
  if (state) *state = answer[2];
  return kOk;
}

PbError TelDisconnectReq(std::uint16_t handle, int card) {
  return CardRequest(kLayerTelegram, 52, CardRequestData(Le16Bytes(handle), "s"), 10000, nullptr, card);
}

PbError TelSendReq(std::uint16_t handle, const TYtelSendAnf_& send, std::string_view data, void* errors,
                   std::size_t errors_size, int card) {
  std::vector<std::uint8_t> answer;
  PbError r = send_request(53, handle, send, data, &answer, card);
  if (r) return r;
  if (answer.size() < 2) return kErrTelDataLength;
  const std::uint16_t count = HostU16(answer, 0);
  std::size_t n = count < 1 ? 2 : count < 33 ? sizeof(TYtelBroadErr) : sizeof(TYtelBroadErr2);
  // A count of 5 asks for 68 bytes, but an answer of 40 bytes with room for 100 copies just 40.
  n = std::min({n, answer.size(), errors_size});
  if (errors && n) std::memcpy(errors, answer.data(), n);
  return kOk;
}

// Passes no answer buffer, so unlike TelSendReq it cannot report errors per station.
PbError TelSendBroadReq(std::uint16_t handle, const TYtelSendAnf_& send, std::string_view data, int card) {
  return send_request(2, handle, send, data, nullptr, card);
}

PbError TelGetReq(std::uint16_t handle, const TYtelFlussKont& flow, TYtelEmpfAntw_* record,
                  std::vector<std::uint8_t>* data, int card) {
  std::vector<std::uint8_t> answer;
  PbError r = CardRequest(kLayerTelegram, 3, CardRequestData(Le16Bytes(handle) + RecordBytes(flow), "s_sb"),
                          FlowWaitMs(flow.timeout), &answer, card);
  if (r) return r;
  if (answer.size() < 12) return kErrTelDataLength;
  // The data follows the head directly here; TelReadQueueData handles the layout with a connection
  // handle in between.
  return read_received(answer, 12, record, data, kErrTelNoMemoryGet);
}

PbError TelPcGetQueueDataReq(std::int16_t queue, TYtelFlussKont& flow, TYtelEmpfAntw_* record,
                             std::vector<std::uint8_t>* data, std::uint16_t* connection, int card) {
  std::vector<std::uint8_t> answer;
  PbError r = CardRequest(kLayerTelegram, 64,
                          CardRequestData(Le16Bytes(static_cast<std::uint16_t>(queue)) + RecordBytes(flow), "s_sb"),
                          FlowWaitMs(flow.timeout), &answer, card);
  if (r) return r;
  return TelReadQueueData(answer, record, data, connection, card);
}

PbError TelReadQueueData(const std::vector<std::uint8_t>& answer, TYtelEmpfAntw_* record,
                         std::vector<std::uint8_t>* data, std::uint16_t* connection, int card) {
  if (answer.size() < 12) return kErrTelDataLength;
  std::uint8_t head[12];
  std::memcpy(head, answer.data(), 12);
  DprConvert(head, head, "2bssp");
  const std::uint16_t used = static_cast<std::uint16_t>(head[6] | (head[7] << 8));
  std::size_t at = 12;
  std::uint16_t conn = kNoConnection;
  // Data is padded to an even length when a connection handle is present. With 5 bytes used, an
  // answer of 6 + 14 = 20 bytes carries a handle and its data starts at 14; any other size is read
  // as having none, with data at 12.
  if ((used + 1u) / 2 * 2 + 14 == answer.size()) {
    conn = HostU16(answer, 12);
    at = 14;
    if (used + 14u != answer.size())
      PbLog(1, "[%d]TPcGQD empfAntw->buf.used %d + sizeof(TYtelEmpfAntw) %d + 2 == buffer.used %d", card, used, 12,
            static_cast<int>(answer.size()));
  }
  // Stricter than read_received, which would accept an empty telegram.
  if (used == 0 || used > kMaxReceived) return kErrTelDataLength;
  PbError r = read_received(answer, at, record, data, kErrTelNoMemoryQueue);
  // Written on success only, so a failed read leaves the caller's value alone.
  if (r == kOk && connection) *connection = conn;
  return r;
}

PbError TelPcDeaktivReq(std::uint16_t address, int card) {
  return CardRequest(kLayerTelegram, 65, CardRequestData(Le16Bytes(address), "s"), 10000, nullptr, card);
}

PbError TelPcDelVerbAddrReq(const TYtelPcVerbAddr& address, int card) {
  return CardRequest(kLayerTelegram, 66, CardRequestData(RecordBytes(address), "bs"), 10000, nullptr, card);
}

PbError TelSpontLookup(const std::uint8_t* data, std::size_t size, int card) {
  HostTaskTable* t = task_table(card);
  if (!t || !data || size < 1) return kErrTelTaskTable;
  std::uint8_t head[4] = {};
  // An indication shorter than four bytes is filled up with zeros, so the conversion never reads
  // beyond what was given.
  std::memcpy(head, data, std::min<std::size_t>(size, 4));
  DprConvert(head, head, "bb");
  std::lock_guard l(t->mutex);
  for (const auto& e : t->entries)
    if (e.id == head[0]) return kOk;
  return kErrTelTaskTable;
}

void TelInstallSpontLookup() {
  // The card arrives with each indication, so the handler needs no state of its own.
  DprSetSpontHandler([](int card, const DprHeader&, const std::uint8_t* data, std::size_t size) {
    TelSpontLookup(data, size, card);
  });
}

std::vector<TelTaskRecord> TelHostTasks(int card) {
  HostTaskTable* t = task_table(card);
  if (!t) return {};
  std::lock_guard l(t->mutex);
  // A copy taken under the lock, with free entries included: kHostTasks records for a known card,
  // none for an unknown one.
  return {t->entries.begin(), t->entries.end()};
}

}  // namespace profibus

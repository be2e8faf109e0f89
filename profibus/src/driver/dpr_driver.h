// The dual-port memory driver: per card a sending and a receiving thread, the
// request handles, the request and answer gates, the card start (handshake,
// reset, task-memory layout, clock) and the card stop.
//
// A request goes: handle from queue 1 -> block in queue 0 -> written to the card
// by the sending thread -> answer read by the receiving thread (polling about
// every millisecond) -> block in queue handle + 1 -> taken by the requester ->
// handle back to queue 1. A late answer to an earlier request on the same handle
// with the same layer and code cannot be told from the current one (there is no
// sequence number); one with another layer or code is dropped.
//
// Start and stop of one card are serialised by the caller (the card's lock).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/dpr_errors.h"
#include "format/dpr_records.h"

namespace profibus {

struct DprTaskRecord {
  std::uint8_t task_count = 0;
  std::uint8_t pad = 0;
  std::uint16_t area_size = 0;  // written by DprStartCard
};

PbError DprStartCard(DprTaskRecord& task, int card);
// Stops the card's threads and releases its queues; `reset` also resets the card
// (a local server that ends keeps the bus as its last client left it).
PbError DprCloseCard(int card, bool reset = true);
PbError DprGetHdl(std::int16_t* handle, int card);
PbError DprFreeHdl(std::int16_t handle, int card);
PbError DprSendRequest(const DprHeader& header, const DprDataDesc& desc, int card);
PbError DprWaitAnswer(DprHeader* header, std::uint32_t wait_ms, DprDataDesc* desc, int card);
// The interrupt hook: sets the receiving thread's interrupt event for message 1025.
void DprIsrSignal(std::uint32_t message, int card);

// One request round trip. `fixed` is the request's fixed part in host order,
// converted with `request_descriptor`; `raw` bytes follow it with their pairs
// exchanged. With status 0 the answer data is converted with
// `answer_descriptor` (when given) and returned in `answer`; an answer shorter
// than its descriptor ends with 6153. The result is the error or the card's status.
struct DprRequestParams {
  std::uint16_t layer = 0;
  std::uint16_t code = 0;
  std::string fixed;
  const char* request_descriptor = "";
  std::string raw;
  std::uint32_t wait_ms = 10000;
  const char* answer_descriptor = nullptr;
};
PbError DprRequest(const DprRequestParams& req, std::vector<std::uint8_t>* answer, int card);
// The same round trip with the card's answer status apart: the result is 0 once
// an answer arrived (whatever its status, in *status), else the transfer's error.
PbError DprRequestStatus(const DprRequestParams& req, std::vector<std::uint8_t>* answer, std::uint16_t* status,
                         int card);

// Spontaneous indications (handle 128, telegram layer, code 51) are handed here
// with their converted-by-nobody data; the telegram manager installs its lookup.
using DprSpontHandler = std::function<void(int card, const DprHeader&, const std::uint8_t*, std::size_t)>;
void DprSetSpontHandler(DprSpontHandler handler);

// Statistics: handles in use over all cards, and the largest count so far.
int DprHandlesInUse();
int DprHandlesMax();
void DprResetHandleCount();
// Whether the card's threads run (for tests and the service host).
bool DprCardRunning(int card);

}  // namespace profibus

// The telegram manager's traffic for a client: its task, its connections (with
// the card's 8-bit handle map or with raw card handles), sends, gets, the fetch
// of its receive queue and the close of a connection.
//
// Every call first finds the client's entry (none, or not a telegram device:
// 6158). A connection handle is accepted only when its connection entry belongs
// to the calling client (else 6166): one client cannot send on, read or close
// another's connection.
#pragma once
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bookkeeping/card_channels.h"
#include "comdpr/comdpr_records.h"
#include "format/dpr_errors.h"

namespace profibus {

inline constexpr int kStationErrors = 128;
// The station errors of a send: their count and up to 128 entries.
struct StationErrors {
  std::uint16_t count = 0;
  std::uint16_t errors[kStationErrors] = {};
};

// With the 8-bit map: `*handle` 0 opens a new connection and gets the lowest free
// 8-bit handle; another value connects that (mapped) connection anew.
PbError ComTelConnectWorker(ClientId client, const TYtelVerbAufb& verbAufb, std::uint8_t* handle,
                            std::uint8_t* verbStat);
// With the card handle (in/out).
PbError TelConnect(ClientId client, const TYtelVerbAufb& verbAufb, std::uint16_t* card_handle,
                   std::uint8_t* verbStat);
PbError TelSend(ClientId client, std::uint8_t functionCall, std::uint16_t card_handle, const TYtelSendAnf_& sendAnf,
                std::string_view data, StationErrors* errors);
PbError TelGet(ClientId client, std::uint16_t card_handle, const TYtelFlussKont& flow, TYtelEmpfAntw_* answer,
               std::vector<std::uint8_t>* data);
PbError TelPcGetQueueData(ClientId client, std::int16_t queue, TYtelFlussKont* flow, TYtelEmpfAntw_* answer,
                          std::vector<std::uint8_t>* data, std::uint16_t* connection);
PbError TelDisconnect(ClientId client, std::uint16_t card_handle);
// The 8-bit handle's card handle, when the handle is mapped and its connection is
// the client's (6166 otherwise).
PbError ClientCardHandle(ClientId client, int card, std::uint8_t handle, std::uint16_t* card_handle);

PbError TelTInstall(ClientId client, std::uint8_t aktID, std::int32_t aktTaskPtr);
PbError TelTDeInstall(ClientId client, std::uint8_t aktIDMin, std::uint8_t aktIDMax);
PbError TelPcDeaktiv(ClientId client, std::uint16_t addr);
PbError TelPcDelVerbAddr(ClientId client, const TYtelPcVerbAddr& verbAddr);

// The longest successful queue-data fetch in milliseconds.
std::uint32_t MaxQueueDataTime();
void NoteQueueDataTime(std::uint32_t ms);

// The card of the client's telegram device, or -1 (6158 logged by the caller).
int TelDeviceCard(ClientId client, DeviceLocation* where = nullptr);
// "%02x " per byte, and the bytes as characters with a blank for each zero.
std::string HexText(std::string_view data);
std::string CharText(std::string_view data);

}  // namespace profibus

// The telegram-manager (layer 4600) and system-bus (layer 1300) requests: one
// function per request, each building its data, running the driver's round trip
// and copying the answer out. Every request takes the card last and answers 0, an
// error of the driver or the card memory, or the card's answer status.
//
// Also here: the card's host-task table (10 entries {task id, task value}, free
// while the value is 0), which TelInitReq clears, TelTInstallReq fills and
// TelSpontLookup looks spontaneous indications up in.
//
// Received data is returned in a vector of exactly the used size. Every length
// the card reports is checked against the bytes it really sent (4615 otherwise).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "comdpr/comdpr_records.h"
#include "format/dpr_errors.h"

namespace profibus {

// The system-bus record of SbusInitReq (16 bytes).
struct SbusInitRecord {
  BYTE deviceNr = 0;
  BYTE region = 0;
  BYTE highestStn = 0;
  BYTE fixed = 1;
  comdpr::LeS32 sysChkSum;
  comdpr::Le16 version;
  comdpr::Le16 revision;
  comdpr::LeS32 time;
};
static_assert(sizeof(SbusInitRecord) == 16);

// The telegram-manager record of TelInitReq (8 bytes).
struct TelInitRecord {
  comdpr::Le16 maxAnzVerb;
  BYTE anzLsaps = 0;
  BYTE anzEigenverb = 0;
  comdpr::LeS32 freeVerbTime;
};
static_assert(sizeof(TelInitRecord) == 8);

// A task record of TelTInstallReq (6 bytes); task values above 10 are host tasks.
struct TelTaskRecord {
  BYTE id = 0;
  BYTE pad = 0;
  comdpr::Le32 value;
};
static_assert(sizeof(TelTaskRecord) == 6);

inline constexpr int kHostTasks = 10;
inline constexpr std::uint16_t kMaxReceived = 5120;
inline constexpr std::uint16_t kNoConnection = 0xFFFF;

PbError SbusInitReq(const SbusInitRecord& record, int card);
// A non-zero answer status is the bus state reached: logged, and the result is 0.
PbError SbusGetZustWait(std::uint32_t wait_ms, std::uint32_t state, int card);
PbError TelInitReq(const TelInitRecord& record, int card);
// A host task (value above 10) takes a table entry and goes to the card as 3.
PbError TelTInstallReq(TelTaskRecord& task, int card);
PbError TelTDeInstallReq(std::uint8_t lowest, std::uint8_t highest, int card);
// Sends `*handle`; it is set to 0 first and, on success, to the new card handle.
PbError TelConnectReq(const TYtelVerbAufb& verbAufb, std::uint16_t* handle, std::uint8_t* state, int card);
PbError TelDisconnectReq(std::uint16_t handle, int card);
// Sends send.bufferUsedSize bytes of `data` (6158 when it holds fewer). The
// per-station errors go to `errors` (2, 68 or 258 bytes by the station count,
// never more than the answer or `errors_size` hold).
PbError TelSendReq(std::uint16_t handle, const TYtelSendAnf_& send, std::string_view data, void* errors,
                   std::size_t errors_size, int card);
PbError TelSendBroadReq(std::uint16_t handle, const TYtelSendAnf_& send, std::string_view data, int card);
PbError TelGetReq(std::uint16_t handle, const TYtelFlussKont& flow, TYtelEmpfAntw_* record,
                  std::vector<std::uint8_t>* data, int card);
// `connection` (may be null) gets the connection handle the answer carries, or
// 0xFFFF when it carries none.
PbError TelPcGetQueueDataReq(std::int16_t queue, TYtelFlussKont& flow, TYtelEmpfAntw_* record,
                             std::vector<std::uint8_t>* data, std::uint16_t* connection, int card);
// Reads a queue-data answer as the card sent it ("2bssp", maybe the connection
// handle, the data); 4615 when its lengths do not add up.
PbError TelReadQueueData(const std::vector<std::uint8_t>& answer, TYtelEmpfAntw_* record,
                         std::vector<std::uint8_t>* data, std::uint16_t* connection, int card);
PbError TelPcDeaktivReq(std::uint16_t address, int card);
PbError TelPcDelVerbAddrReq(const TYtelPcVerbAddr& address, int card);

// 0 when the indication's first data byte (after its first two pairs are
// exchanged) is a task id of the table, else 4619.
PbError TelSpontLookup(const std::uint8_t* data, std::size_t size, int card);
// Hands the driver's spontaneous indications to TelSpontLookup.
void TelInstallSpontLookup();
// The table's entries (for the bookkeeping and tests).
std::vector<TelTaskRecord> TelHostTasks(int card);

}  // namespace profibus

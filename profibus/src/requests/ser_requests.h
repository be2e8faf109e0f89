// The serial-layer requests (layer 1000). Each carries first the caller's address
// record TYtelAddr ("3bs"), whose chanAddr is the card channel (0 or 1), and runs
// the driver's round trip like the telegram-manager requests.
//
// The station list of a card channel (SerStatusReq, sub-function 256) is kept in
// a buffer per card and channel, replaced by the next list of that channel and
// released by the next SerInitReq of the card. On this 64-bit build the list's
// head and table hold offsets into that buffer, not addresses; callers get a copy
// of the head and may read the buffer through SerStationList.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "comdpr/comdpr_records.h"
#include "format/dpr_errors.h"

namespace profibus {

inline constexpr std::uint16_t kSerCtrlReset = 0;
inline constexpr std::uint16_t kSerCtrlPollList = 1025;
inline constexpr std::uint16_t kSerStatusStationList = 256;
inline constexpr std::uint16_t kSerStatusLsap = 512;

// The head of a station list: {count; 1 byte; offset of the state array; offset
// of the record table}. Table entry i is the offset of station i's record, 0
// when it has none (or as the card sent it for a station in state 'Q').
struct SerStationListHead {
  std::uint8_t count = 0;
  std::uint8_t flag = 0;
  std::uint32_t states = 0;
  std::uint32_t table = 0;
};

// One poll-list entry (8 bytes, "3bs").
struct SerPollEntry {
  BYTE logChannel = 0;
  BYTE station = 0;
  BYTE zero1 = 0;
  BYTE dstSerAcc = 0;
  BYTE srcSerAcc = 0;
  BYTE zero2 = 0;
  comdpr::Le16 handle;
};
static_assert(sizeof(SerPollEntry) == 8);

// A channel's poll list; no entries deletes it.
struct SerPollList {
  std::uint16_t value = 0;
  std::vector<SerPollEntry> entries;
  std::vector<std::uint8_t> prios;  // one per entry
};

// A frame received or handed back by the card, with the card's status byte.
struct SerFrame {
  std::vector<std::uint8_t> data;
  std::uint16_t max_size = 0;
  std::uint8_t status = 0;
};

// `head` is the 8-byte init head (its first byte the channel), `params` the
// 40-byte parameter block in host order (its first word its length).
PbError SerInitReq(const std::uint8_t (&head)[8], const std::uint8_t (&params)[40], std::uint16_t value, int card);
// Sub-function 0 resets the card (no request; the card is then not started),
// 1025 writes `poll` as the channel's poll list; others give 1005.
PbError SerChannelCtrlReq(const TYtelAddr& address, std::uint16_t sub, const SerPollList* poll, int card);
// Sub-function 512 gives the channel's LSAP handle in *lsap; 256 reads the
// station list into the channel's buffer and gives its head. Channel above 1:
// 1051; other sub-functions: 1005.
PbError SerStatusReq(const TYtelAddr& address, std::uint16_t sub, std::uint16_t* lsap, SerStationListHead* head,
                     int card);
// Walks a station list in place (the card's answer, at least 10 bytes): head and
// states into host order, each record's offset into the table and its bytes into
// host order. A record that is shorter than its length bytes or runs past the
// list ends the walk.
void SerParseStationList(std::vector<std::uint8_t>& list, SerStationListHead* head);
// The channel's station-list buffer as the last SerStatusReq left it.
std::vector<std::uint8_t> SerStationList(int card, int channel);

PbError SerPutReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t max_size, std::string_view frame,
                  std::uint16_t timeout, SerFrame* answer, int card);
PbError SerPutNowaitReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t max_size,
                        std::string_view frame, std::uint16_t* invoke, int card);
// The outcome of an earlier SerPutNowaitReq; the address record comes back.
PbError SerPutCheckReq(TYtelAddr& address, std::uint16_t invoke, std::uint16_t timeout, SerFrame* answer, int card);
PbError SerGetNowaitReq(const TYtelAddr& address, std::uint16_t value, std::uint16_t* answer, int card);
PbError SerGetCheckReq(TYtelAddr& address, std::uint16_t value, std::uint16_t timeout, SerFrame* answer, int card);

}  // namespace profibus

// The records of the Profibus card service's client contract, as they cross the
// object layer: the exact byte layouts of the card service's type library,
// integers little-endian (le_field.h), and the error numbers its methods report
// that clients interpret. Kept apart from the interface (com_dpr.h) so that code
// which only fills or reads records needs nothing of the object layer.
#pragma once
#include <cstddef>

#include "comdpr/le_field.h"
#include "platform/wintypes.h"

// ---- Error numbers the link interprets or the service reports ------------------------

inline constexpr USHORT COMDPR_OK = 0;
inline constexpr USHORT COMDPR_NO_MEMORY = 2351;
inline constexpr USHORT COMDPR_QUEUE_EMPTY = 4622;    // no telegram waits in the receive queue
inline constexpr USHORT COMDPR_INVALID = 6158;        // e.g. the client has no telegram device open
inline constexpr USHORT COMDPR_REFUSED = 6163;
inline constexpr USHORT COMDPR_BAD_HANDLE = 6166;     // no such connection handle, or none free
inline constexpr USHORT COMDPR_EXCEPTION = 6168;
inline constexpr USHORT COMDPR_TEL_INIT_OTHER = 6169;  // telegram manager set up by another client

// ---- Records ----------------------------------------------------------------------

// Serial-layer parameters of a card channel (44 bytes).
struct TYserviceSerParam {
  comdpr::Le32 rotationTime;
  comdpr::Le16 slotTime;
  comdpr::Le16 maxRespTime;
  comdpr::Le16 minRespTime;
  comdpr::Le16 replyHdl;
  comdpr::Le16 lsapSize;
  BYTE controller[6];
  BYTE hwRel[6];
  BYTE swRel[6];
  BYTE logChannel;
  BYTE masterSlave;
  BYTE baudrate;
  BYTE type;
  BYTE setupTime;
  BYTE prio;
  BYTE gapFactor;
  BYTE highestStation;
  BYTE retryLimit;
  BYTE dstSerAcc;
  BYTE srcSerAcc;
  BYTE pad;
};

// Telegram-manager parameters of a card (32 bytes).
struct TYserviceTelParam {
  BYTE region;
  BYTE highestStn;
  BYTE pad[2];
  comdpr::LeS32 sysChkSum;
  struct {
    comdpr::Le16 version;
    comdpr::Le16 revision;
    comdpr::LeS32 time;
  } applRev;
  comdpr::Le16 maxAnzVerb;
  BYTE anzLsaps;
  BYTE anzEigenverb;
  comdpr::LeS32 freeVerbTime;
  comdpr::Le16 timeout;
  BYTE stnRegion;
  BYTE stnAdrZielAdr;
  BYTE verbTyp;
  BYTE protArt;
  BYTE aktStDatAktID;
  BYTE aktStDatPrio;
};

// Layer-2 address (8 bytes).
struct TYtelAddr {
  BYTE chanAddr;
  BYTE dstAddr;
  BYTE dstRegion;
  BYTE dstSerAcc;
  BYTE srcSerAcc;
  signed char pad;
  comdpr::Le16 replyHdl;
};

// The station a telegram goes to.
struct TYtelStnAdr {
  BYTE region;
  BYTE zielAdr;
};

// Flow control (4 bytes).
struct TYtelFlussKont {
  comdpr::Le16 timeout;  // tens of milliseconds
  BYTE retryLimit;
  BYTE pad;
};

// Send request (14 bytes).
struct TYtelSendAnf_ {
  TYtelStnAdr stnAdr;
  TYtelFlussKont flussKont;
  BYTE ack;
  BYTE antwort;
  BYTE moreData;
  BYTE pad;
  comdpr::Le16 bufferMaxSize;
  comdpr::Le16 bufferUsedSize;
};

// Header of received data (8 bytes).
struct TYtelEmpfAntw_ {
  BYTE quellAdr;
  BYTE ack;
  BYTE antwort;
  BYTE moreData;
  comdpr::Le16 bufferMaxSize;
  comdpr::Le16 bufferUsedSize;
};

// The PC's connection address (4 bytes); verbHdl is a card connection handle.
struct TYtelPcVerbAddr {
  BYTE addr;
  BYTE pad;
  comdpr::Le16 verbHdl;
};

// Connection set-up (6 bytes).
struct TYtelVerbAufb {
  TYtelStnAdr stnAdr;
  BYTE verbTyp;
  BYTE protArt;
  struct {
    BYTE aktID;
    BYTE prio;
  } aktStDat;
};

// Per-station errors of a broadcast send (68 and 258 bytes).
struct TYtelBroadErr {
  comdpr::Le16 anzStn;
  comdpr::Le16 sendErr[33];
};
struct TYtelBroadErr2 {
  comdpr::Le16 anzStn;
  comdpr::Le16 sendErr[128];
};

static_assert(sizeof(TYserviceSerParam) == 44 && offsetof(TYserviceSerParam, controller) == 14 &&
              offsetof(TYserviceSerParam, logChannel) == 32 && offsetof(TYserviceSerParam, retryLimit) == 40);
static_assert(sizeof(TYserviceTelParam) == 32 && offsetof(TYserviceTelParam, sysChkSum) == 4 &&
              offsetof(TYserviceTelParam, applRev) == 8 && offsetof(TYserviceTelParam, maxAnzVerb) == 16 &&
              offsetof(TYserviceTelParam, freeVerbTime) == 20 && offsetof(TYserviceTelParam, timeout) == 24 &&
              offsetof(TYserviceTelParam, aktStDatPrio) == 31);
static_assert(sizeof(TYtelAddr) == 8 && offsetof(TYtelAddr, replyHdl) == 6);
static_assert(sizeof(TYtelFlussKont) == 4 && offsetof(TYtelFlussKont, retryLimit) == 2);
static_assert(sizeof(TYtelSendAnf_) == 14 && offsetof(TYtelSendAnf_, flussKont) == 2 &&
              offsetof(TYtelSendAnf_, ack) == 6 && offsetof(TYtelSendAnf_, moreData) == 8 &&
              offsetof(TYtelSendAnf_, bufferMaxSize) == 10 && offsetof(TYtelSendAnf_, bufferUsedSize) == 12);
static_assert(sizeof(TYtelEmpfAntw_) == 8 && offsetof(TYtelEmpfAntw_, bufferMaxSize) == 4 &&
              offsetof(TYtelEmpfAntw_, bufferUsedSize) == 6);
static_assert(sizeof(TYtelPcVerbAddr) == 4 && offsetof(TYtelPcVerbAddr, verbHdl) == 2);
static_assert(sizeof(TYtelVerbAufb) == 6 && offsetof(TYtelVerbAufb, aktStDat) == 4);
static_assert(sizeof(TYtelBroadErr) == 68 && sizeof(TYtelBroadErr2) == 258);

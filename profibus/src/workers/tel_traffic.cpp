// The telegram manager's traffic (see tel_traffic.h).
#include "workers/tel_traffic.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>

#include "log/service_log.h"
#include "requests/tel_requests.h"

namespace profibus {
namespace {

// Carries a client's telegram traffic to the card on which its device is recorded. Calls find that
// card with TelDeviceCard, and those that name a connection also check with OwnsConnection that
// the client holds it, before a request goes out. TelConnect adds the list entries this check
// relies on and TelDisconnect removes them, so a connection must be made before TelSend or TelGet
// can use it. Clients may hold 8-bit handles, which ComTelConnectWorker assigns and
// ClientCardHandle turns back into the card's 16-bit ones. The value below is the longest queue
// time noted so far, shared by all threads.
std::atomic<std::uint32_t> g_MaxQueueDataTime{0};

// Testing connected keeps out the client's plain device entry, which sits in the same list
// [card][0] but stands for no connection.
bool OwnsConnection(ClientId client, int card, std::uint16_t card_handle) {
  for (const DeviceEntry& e : DeviceList(card, 0))
    if (e.connected == 1 && e.handle == card_handle && e.client == client) return true;
  return false;
}

}  // namespace

std::uint32_t MaxQueueDataTime() { return g_MaxQueueDataTime.load(); }

// Raises the maximum and never lowers it, without a lock.
void NoteQueueDataTime(std::uint32_t ms) {
  std::uint32_t seen = g_MaxQueueDataTime.load();
  // A failed exchange reloads seen, so the test runs again on the newer value. With 40 stored and
  // ms 70, another thread storing 90 first makes the exchange fail, seen becomes 90 and the loop
  // ends with 90 kept.
  while (ms > seen && !g_MaxQueueDataTime.compare_exchange_weak(seen, ms)) {
  }
}

// Returns -1 both for a client without a device and for one whose device is not a telegram device.
// Callers that need only the card may pass no location; after -1 the location must not be used.
int TelDeviceCard(ClientId client, DeviceLocation* where) {
  DeviceLocation local;
  DeviceLocation* w = where ? where : &local;
  if (!FindDevice(client, w) || w->type != kTypeTelegram) return -1;
  return w->card;
}

// Gives two digits and a space for each byte: 0a ff becomes "0a ff ", with the space at the end
// too.
std::string HexText(std::string_view data) {
  std::string out;
  char b[4];
  // The unsigned type matters: a signed char of ff would widen to ffffffff and no longer fit the
  // four bytes of b.
  for (unsigned char c : data) {
    std::snprintf(b, sizeof b, "%02x ", c);
    out += b;
  }
  return out;
}

// The log takes the text as a C string, which would end at the first zero byte; a space in its
// place keeps the rest visible.
std::string CharText(std::string_view data) {
  std::string out(data);
  for (char& c : out)
    if (c == 0) c = ' ';
  return out;
}

// An unknown handle and another client's handle give the same kErrNoHandle. One lock covers both
// look-ups, so the handle table and the device list are read in the same state.
PbError ClientCardHandle(ClientId client, int card, std::uint8_t handle, std::uint16_t* card_handle) {
  std::lock_guard l(CardLock(card));
  if (GetHandle(handle, card, card_handle) != kOk) return kErrNoHandle;
  if (!OwnsConnection(client, card, *card_handle)) return kErrNoHandle;
  return kOk;
}

// card_handle goes both ways: 0 on entry asks for a new connection, another value names one to
// connect anew, and the request may replace it. It is also read for the log, so it must be set
// before the call.
PbError TelConnect(ClientId client, const TYtelVerbAufb& v, std::uint16_t* card_handle, std::uint8_t* verbStat) {
  DeviceLocation where;
  const int card = TelDeviceCard(client, &where);
  if (card < 0) return kErrParameter;
  PbLog(5, "[%d]TelConnect: verbAufb.stnAdr.region %d, verbAufb.stnAdr.zielAdr %d", card, v.stnAdr.region,
        v.stnAdr.zielAdr);
  PbLog(5, "[%d]verbTyp %d, protArt %d", card, v.verbTyp, v.protArt);
  PbLog(5, "[%d]verbAufb.aktStDat.aktID %d, verbAufb.aktStDat.prio %d", card, v.aktStDat.aktID, v.aktStDat.prio);
  PbLog(5, "[%d]verbHdl %d, verbStat %d", card, *card_handle, *verbStat);
  PbError result = kOk;
  try {
    // A connection connected anew replaces its entry rather than adding a second.
    const std::uint16_t previous = *card_handle;
    // Checked before the request, so a client cannot connect anew on a handle it does not hold.
    if (previous != 0 && !OwnsConnection(client, card, previous)) return kErrNoHandle;
    result = TelConnectReq(v, card_handle, verbStat, card);
    if (result == kOk) {
      // Taken only after the card has answered, so this function does not hold the lock during the
      // request. A failed request leaves the previous entry in place.
      std::lock_guard l(CardLock(card));
      if (previous != 0) RemoveConnectionEntry(card, previous, client);
      DeviceEntry e;
      e.logChannel = 1;
      e.physChannel = 1;
      e.client = client;
      e.deviceNr = where.deviceNr;
      e.prio = v.stnAdr.zielAdr;
      e.masterSlave = kMaster;
      e.type = kTypeTelegram;
      e.handle = *card_handle;
      // Device number and spontaneous mark come from the client's device entry, so its connections
      // carry the same right.
      e.spont = where.spont;
      e.connected = 1;
      AddDeviceEntry(card, 0, e);
    }
  } catch (const std::exception&) {
    result = kErrException;
    PbLog(1, "[%d]TelConnW: Exception: DPR_EXCEPTION %d ", card, result);
  }
  PbLog(3, "[%d]     TelConnect: ErrorCode: %d", card, result);
  return result;
}

// A *handle of 0 asks for a new connection and receives a free 8-bit handle; any other value is
// first resolved to the card handle it stands for. If the free one is 5, the client gets 5 and the
// table maps 5 to the card's handle.
PbError ComTelConnectWorker(ClientId client, const TYtelVerbAufb& v, std::uint8_t* handle, std::uint8_t* verbStat) {
  const int card = TelDeviceCard(client);
  if (card < 0) {
    PbLog(1, "[%d]TelConn: No Connection found", 0);
    return kErrParameter;
  }
  try {
    std::uint16_t card_handle = 0;
    if (*handle != 0 && ClientCardHandle(client, card, *handle, &card_handle) != kOk) {
      PbLog(1, "[%d]TelConn: No ushort-handle for %d found", card, *handle);
      return kErrNoHandle;
    }
    const bool fresh = *handle == 0;
    PbError result = TelConnect(client, v, &card_handle, verbStat);
    if (result != kOk) return result;
    // Finding a free handle and filling it happen under one lock; otherwise two threads could be
    // given the same one.
    std::lock_guard l(CardLock(card));
    if (!fresh) {
      // The same 8-bit handle now names the connection's new card handle.
      return SetHandle(*handle, card_handle, card);
    }
    std::uint8_t next = 0;
    result = GetNextFreeHandle(card, &next);
    if (result != kOk) return result;
    *handle = next;
    PbLog(5, "[%d]TelConn: Received ushort-handle: %d for uchar %d ", card, card_handle, next);
    return SetHandle(next, card_handle, card);
  } catch (const std::exception&) {
    PbLog(1, "[%d]TelConn: Exception: DPR_EXCEPTION %d ", card, kErrException);
    return kErrException;
  }
}

// functionCall 3 sends and can report errors by station; 4 sends a broadcast and leaves errors
// untouched. Other values give kErrParameter, but only after the size and ownership checks.
PbError TelSend(ClientId client, std::uint8_t functionCall, std::uint16_t card_handle, const TYtelSendAnf_& s,
                std::string_view data, StationErrors* errors) {
  PbLog(5, "[.]functionCall %d, verbHdl %d", functionCall, card_handle);
  PbLog(5, "[.]stnAdr.region %d, stnAdr.zielAdr %d", s.stnAdr.region, s.stnAdr.zielAdr);
  PbLog(5, "[.]flussKont.timeout %d, flussKont.retryLimit %d", s.flussKont.timeout.get(), s.flussKont.retryLimit);
  PbLog(5, "[.]ack %d, antwort %d, moreData %d", s.ack, s.antwort, s.moreData);
  PbLog(5, "[.]bufferMaxSize %d, bufferUsedSize %d", s.bufferMaxSize.get(), s.bufferUsedSize.get());
  const int card = TelDeviceCard(client);
  if (card < 0) {
    PbLog(1, "[.]Parameter Error");
    return kErrParameter;
  }
  // The used size must fit both the buffer it claims and the bytes given.
  const std::uint16_t used = s.bufferUsedSize.get();
  if (used > s.bufferMaxSize.get() || used > data.size()) {
    PbLog(1, "[%d]TelSend: %d bytes used of %d (%zu given)", card, used, s.bufferMaxSize.get(), data.size());
    return kErrParameter;
  }
  if (!OwnsConnection(client, card, card_handle)) return kErrNoHandle;
  // Bytes beyond the used size are dropped: with 20 used, a maximum of 64 and 30 given, the first
  // 20 are logged and sent.
  const std::string_view sent = data.substr(0, used);
  PbLog(4, "[%d]ComTelSend: Data %s", card, CharText(sent).c_str());
  PbLog(3, "[%d]cts %s", card, HexText(sent).c_str());
  PbLog(3, "[%d]cts zielAdr %d", card, s.stnAdr.zielAdr);
  PbLog(3, "[%d]cts bufferMaxSize %d, bufferUsedSize %d", card, s.bufferMaxSize.get(), used);
  PbError result;
  try {
    if (functionCall == 3) {
      // Starts zeroed, so the count and errors copied below are defined even if the request fills
      // in nothing.
      TYtelBroadErr2 record{};
      result = TelSendReq(card_handle, s, sent, &record, sizeof record, card);
      // Copied whatever the result, so a failed send can still tell which stations failed. All
      // kStationErrors slots are written, not just the first count.
      if (errors) {
        errors->count = record.anzStn.get();
        for (int i = 0; i < kStationErrors; ++i) errors->errors[i] = record.sendErr[i].get();
      }
    } else if (functionCall == 4) {
      result = TelSendBroadReq(card_handle, s, sent, card);
    } else {
      return kErrParameter;
    }
  } catch (const std::bad_alloc&) {
    return kErrNoBufferMemory;  // no memory for the request carrying the telegram
  }
  PbLog(3, "[%d]     TelSend: FunctionCall: %d ErrorCode: %d", card, functionCall, result);
  return result;
}

// Has no handler of its own, so an exception from the request reaches the caller.
PbError TelGet(ClientId client, std::uint16_t card_handle, const TYtelFlussKont& flow, TYtelEmpfAntw_* answer,
               std::vector<std::uint8_t>* data) {
  const int card = TelDeviceCard(client);
  if (card < 0) {
    PbLog(1, "[%d]No connection found", 0);
    return kErrParameter;
  }
  if (!OwnsConnection(client, card, card_handle)) return kErrNoHandle;
  const PbError result = TelGetReq(card_handle, flow, answer, data, card);
  PbLog(3, "[%d]     TelGet: ErrorCode: %d", card, result);
  return result;
}

// Needs the spontaneous mark in the client's device entry. flow is read before that test, so it
// must not be null even for a client that will be refused.
PbError TelPcGetQueueData(ClientId client, std::int16_t queue, TYtelFlussKont* flow, TYtelEmpfAntw_* answer,
                          std::vector<std::uint8_t>* data, std::uint16_t* connection) {
  DeviceLocation where;
  const int card = TelDeviceCard(client, &where);
  if (card < 0) return kErrParameter;
  PbLog(3, "[%d]TelPcGetQueueData in: flussKont.timeout %d, flussKont.retryLimit %d", card, flow->timeout.get(),
        flow->retryLimit);
  if (where.spont == 0) {
    PbLog(3, "[%d]TelPcGetQueueData not allowed", card);
    return kErrParameter;
  }
  PbError result = kOk;
  try {
    result = TelPcGetQueueDataReq(queue, *flow, answer, data, connection, card);
    if (result == kOk) {
      // Only a kOk result is taken to have filled data and answer, so they are logged in this
      // branch alone.
      const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
      PbLog(4, "[%d]TelPcGetQueueData: Data %s", card, CharText(bytes).c_str());
      PbLog(3, "[%d]CTPGQD %s", card, HexText(bytes).c_str());
      PbLog(3, "[%d]quellAdr %d, ack %d", card, answer->quellAdr, answer->ack);
      PbLog(3, "[%d]antwort %d, moreData %d", card, answer->antwort, answer->moreData);
      PbLog(3, "[%d]bufferMaxSize %d, bufferUsedSize %d", card, answer->bufferMaxSize.get(),
            answer->bufferUsedSize.get());
    }
  } catch (const std::exception&) {
    result = kErrException;
    PbLog(1, "[%d]TelPcGetQDataW: Exception: DPR_EXCEPTION %d ", card, result);
  }
  // An empty queue gets no error line, though the level 5 line below still records the call.
  if (result != kErrTelQueueEmpty) PbLog(3, "[%d]     PcGetQueueData: ErrorCode: %d", card, result);
  PbLog(5, "[%d]TelPcGetQueueData: empfQId %d", card, queue);
  return result;
}

PbError TelDisconnect(ClientId client, std::uint16_t card_handle) {
  const int card = TelDeviceCard(client);
  if (card < 0) return kErrParameter;
  if (!OwnsConnection(client, card, card_handle)) return kErrNoHandle;
  const PbError result = TelDisconnectReq(card_handle, card);
  PbLog(5, "[%d]TelDisconnect(verbHdl=%d) = %d", card, card_handle, result);
  // The entry goes whatever the card answered, so the client no longer holds the connection even
  // when the request failed.
  RemoveConnectionEntry(card, card_handle, client);
  return result;
}

PbError TelTInstall(ClientId client, std::uint8_t aktID, std::int32_t aktTaskPtr) {
  const int card = TelDeviceCard(client);
  if (card < 0) return kErrParameter;
  TelTaskRecord task;
  task.id = aktID;
  // Keeps the bit pattern: -1 becomes 4294967295.
  task.value = static_cast<std::uint32_t>(aktTaskPtr);
  const PbError result = TelTInstallReq(task, card);
  PbLog(3, "[%d]     TelTInstall: ErrorCode: %d", card, result);
  PbLog(5, "[%d]aktID: %d, aktTaskPtr: %d", card, aktID, aktTaskPtr);
  return result;
}

// The two ids are passed on as given; their order is not checked here.
PbError TelTDeInstall(ClientId client, std::uint8_t aktIDMin, std::uint8_t aktIDMax) {
  const int card = TelDeviceCard(client);
  if (card < 0) return kErrParameter;
  const PbError result = TelTDeInstallReq(aktIDMin, aktIDMax, card);
  PbLog(5, "[%d]TelTDeInstall(aktIDMin %d, aktIDMax %d)=%d", card, aktIDMin, aktIDMax, result);
  return result;
}

// Works by address rather than by connection handle, so a telegram device on the card is enough
// and no ownership is checked.
PbError TelPcDeaktiv(ClientId client, std::uint16_t addr) {
  const int card = TelDeviceCard(client);
  if (card < 0) return kErrParameter;
  const PbError result = TelPcDeaktivReq(addr, card);
  PbLog(3, "[%d]     TelPcDeaktiv: Address %d ErrorCode: %d", card, addr, result);
  return result;
}

// As in TelPcDeaktiv, the client's device only selects the card, and the list entries stay as they
// are.
PbError TelPcDelVerbAddr(ClientId client, const TYtelPcVerbAddr& verbAddr) {
  const int card = TelDeviceCard(client);
  if (card < 0) return kErrParameter;
  const PbError result = TelPcDelVerbAddrReq(verbAddr, card);
  PbLog(3, "[%d]     PcDelVerbAddr: ErrorCode: %d", card, result);
  return result;
}

}  // namespace profibus

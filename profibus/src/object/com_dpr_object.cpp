// ComDpr's methods in slot order (see com_dpr_object.h).
#include "object/com_dpr_object.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "card/card_memory.h"
#include "log/service_log.h"
#include "workers/ser_workers.h"
#include "workers/tel_init.h"
#include "workers/tel_traffic.h"

namespace profibus {
namespace {

// Carries one COM client's calls to the workers. Each object takes its own client id at
// construction and hands it down with its calls, and its destructor logs that client off. Apart
// from ComDprGetVersion, the methods run their bodies through Guarded, which stores the outcome in
// *error and returns S_OK. Incoming strings are passed as views over the client's BSTR, and
// received bytes come back in a vector that OutBytes copies into a new string. ComTelSend,
// ComTelGet and ComTelDisconnect first translate a byte handle into the card's 16-bit handle;
// their counterparts ending in 2 take the 16-bit handle directly.
std::string_view InBytes(BSTR s) {
  if (!s) return {};
  return {reinterpret_cast<const char*>(s), platform::SysStringByteLen(s)};
}

// An [out] string of exactly these bytes (an empty string for none).
BSTR OutBytes(const std::vector<std::uint8_t>& data) {
  // The length is given in bytes, so zero bytes inside the data survive and an odd count is kept.
  return platform::SysAllocStringByteLen(reinterpret_cast<const char*>(data.data()), static_cast<UINT>(data.size()));
}

// Logs an exception that escaped a method's body with the method's own line: a
// line that begins with "[%d]" names a card (the given one, else the card of the
// client's first device), and a further "%d" the number reported.
void LogException(const char* line, ClientId client, int card, PbError error) {
  // The prefix decides the argument list: a line starting with "[.]" receives just the error
  // number, while "[%d]" receives the card and then the number. A "[%d]" line without a second
  // "%d" leaves the number unprinted, as printf formatting ignores surplus arguments. New lines
  // passed to Guarded have to follow one of these two shapes.
  if (std::strncmp(line, "[%d]", 4) != 0) {
    PbLog(1, line, error);
    return;
  }
  DeviceLocation where;
  // A negative card means the caller did not know it; a client without a device is logged under
  // card 0.
  if (card < 0) card = FindDevice(client, &where) ? where.card : 0;
  PbLog(1, line, card, error);
}

// Runs a method's body; an exception that escapes it reports 6168 (never the
// number reached before it, which may be a success).
template <typename Body>
HRESULT Guarded(USHORT* error, const char* line, ClientId client, int card, Body&& body) {
  try {
    *error = body();
  } catch (const std::exception&) {
    *error = kErrException;
    // The error is already set at this point, so the log line reports the same number the client
    // receives.
    LogException(line, client, card, *error);
  }
  return S_OK;
}

// For methods that get no card number: the -1 makes LogException look up the client's first
// device, and does so only when an exception has really occurred.
template <typename Body>
HRESULT Guarded(USHORT* error, const char* line, ClientId client, Body&& body) {
  return Guarded(error, line, client, -1, std::forward<Body>(body));
}

}  // namespace

// The id is fixed for the object's lifetime; devices and connections are found through it, so two
// objects never act under one identity unless NewClientId repeats a value.
CComDpr::CComDpr() : client_(NewClientId()) {}

CComDpr::~CComDpr() {
  DeviceLocation where;
  // A client that holds no device any more, for instance after its own ComProfibusExit, is neither
  // logged nor logged off again.
  if (FindDevice(client_, &where)) {
    PbLog(2, "[%d]Client gone: log-off", where.card);
    // The qualified name selects the free function; unqualified, the lookup would stop at the
    // member of the same name.
    profibus::ComProfibusExit(client_);
  }
}

// Does not report the outcome: *retVal is 0 either way, and a failed query shows as version 0.0.
// Both bytes are cleared again after a failure, so that a value DprGetVersion may have stored
// before failing does not reach the client.
HRESULT CComDpr::ComDprGetVersion(BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal) {
  *vorKomma = 0;
  *nachKomma = 0;
  if (DprGetVersion(vorKomma, nachKomma, nCardNr) != kOk) {
    *vorKomma = 0;
    *nachKomma = 0;
  }
  *retVal = 0;
  return S_OK;
}

HRESULT CComDpr::ComProfibusInitSer(USHORT nCardNr, BYTE deviceNr, BYTE ownDeviceNr, SHORT nService,
                                    TYserviceSerParam* serviceSerParam, USHORT* error) {
  // The card number is passed on for the log line, because during initialisation the client may
  // have no device from which it could be looked up.
  return Guarded(error, "[%d]Exception in ComProfibusInitSer", client_, nCardNr,
                 [&] { return SerInitWorker(client_, nCardNr, deviceNr, ownDeviceNr, nService, serviceSerParam); });
}

HRESULT CComDpr::ComProfibusInitTel(USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* serviceTelParam,
                                    USHORT* error) {
  // The plain form is the spontaneous-data form with its flag fixed at 1, so both share one path,
  // including the exception line.
  return ComProfibusInitTelSpontData(nCardNr, deviceNr, nService, serviceTelParam, 1, error);
}

HRESULT CComDpr::ComProfibusExit(USHORT* error) {
  return Guarded(error, "[%d]Exception in ComProfibusExit", client_,
                 [&] { return profibus::ComProfibusExit(client_); });
}

HRESULT CComDpr::ComPfbSend(BYTE functionCall, TYtelAddr address, USHORT options, USHORT bufferMaxSize,
                            USHORT bufferUsedSize, BSTR sendBufferData, USHORT timeout, BYTE* status, SHORT* invokeHdl,
                            USHORT* error) {
  // InBytes only borrows the client's string, which therefore has to stay alive until the worker
  // returns. Its length comes from the BSTR itself and is passed alongside bufferUsedSize, not
  // checked against it here; a null string arrives as an empty view.
  return Guarded(error, "[%d]Exception in ComPfbSend", client_, [&] {
    return PfbSendWorker(client_, functionCall, address, options, bufferMaxSize, bufferUsedSize,
                         InBytes(sendBufferData), timeout, status, invokeHdl);
  });
}

HRESULT CComDpr::ComTelSend(BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData,
                            TYtelBroadErr* broadErr, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelSend", client_, [&]() -> PbError {
    DeviceLocation where;
    // The byte handle has meaning only together with a card, so the card of the client's telegram
    // device is found first. Without one the call ends with kErrParameter, before the handle is
    // looked at.
    const int card = TelDeviceCard(client_, &where);
    if (card < 0) {
      PbLog(1, "[%d]TelSend: No connection found", 0);
      return kErrParameter;
    }
    std::uint16_t card_handle = 0;
    // From here on the card's own 16-bit handle is used. Both early returns leave *broadErr
    // untouched.
    if (ClientCardHandle(client_, card, verbHdl, &card_handle) != kOk) {
      PbLog(1, "[%d]TelSend: No ushort-handle for %d found", card, verbHdl);
      return kErrNoHandle;
    }
    StationErrors errors;
    const PbError result = TelSend(client_, functionCall, card_handle, sendAnf, InBytes(sendAnfBufData), &errors);
    // The station errors are copied whatever TelSend reported, so the client can read them beside
    // a failing result too.
    broadErr->anzStn = errors.count;
    for (int i = 0; i < 33; ++i) broadErr->sendErr[i] = errors.errors[i];
    PbLog(4, "[%d]TelSend: out wrapper function", card);
    return result;
  });
}

HRESULT CComDpr::ComPfbGet(TYtelAddr* address, USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* rcvBufData,
                           USHORT timeout, BYTE* status, USHORT* error) {
  *rcvBufData = nullptr;
  // The string pointer was cleared before the body runs, so an exception leaves the client a null
  // string and not a stale pointer. Otherwise the string is built even when the worker fails. If
  // it cannot be allocated, kErrAnswerString replaces the worker's own result, including a
  // success.
  return Guarded(error, "[%d]Exception in ComPfbGet", client_, [&] {
    std::vector<std::uint8_t> data;
    const PbError result = PfbGetWorker(client_, address, bufferMaxSize, bufferUsedSize, &data, timeout, status);
    *rcvBufData = OutBytes(data);
    if (!*rcvBufData) return kErrAnswerString;  // no memory for the received frame's string
    return result;
  });
}

HRESULT CComDpr::ComTelGet(BYTE verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData,
                           USHORT* error) {
  *empfAntwBufData = nullptr;
  // Takes the same two steps as ComTelSend, card and then handle. If either fails, the client's
  // string stays null; once TelGet has run, a string is made from whatever it delivered, whatever
  // its result.
  return Guarded(error, "[%d]Exception in ComTelGet", client_, [&]() -> PbError {
    const int card = TelDeviceCard(client_);
    if (card < 0) {
      PbLog(1, "[%d]TelGet:  No connection found", 0);
      return kErrParameter;
    }
    std::uint16_t card_handle = 0;
    if (ClientCardHandle(client_, card, verbHdl, &card_handle) != kOk) {
      PbLog(1, "[%d]TelGet:  No ushort-handle for %d found", card, verbHdl);
      return kErrNoHandle;
    }
    std::vector<std::uint8_t> data;
    const PbError result = TelGet(client_, card_handle, flussKont, empfAntw, &data);
    *empfAntwBufData = OutBytes(data);
    return result;
  });
}

HRESULT CComDpr::ComSerPutCheck(TYtelAddr address, SHORT invokeHdl, USHORT timeout, BYTE* status, USHORT* bufferMaxSize,
                                USHORT* bufferUsedSize, BSTR* empfBufData, USHORT* error) {
  *empfBufData = nullptr;
  // The invoke handle is the link to an earlier send: ComPfbSend gives one out through its
  // invokeHdl parameter. As in the other receiving methods, the bytes gathered in the vector
  // become the string before the worker's result is returned.
  return Guarded(error, "[%d]Exception in ComSerPutCheck", client_, [&] {
    std::vector<std::uint8_t> data;
    const PbError result =
        SerPutCheckWorker(client_, address, invokeHdl, timeout, status, bufferMaxSize, bufferUsedSize, &data);
    *empfBufData = OutBytes(data);
    return result;
  });
}

HRESULT CComDpr::ComTelTInstall(BYTE aktID, LONG aktTaskPtr, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelTInstall", client_,
                 [&] { return TelTInstall(client_, aktID, aktTaskPtr); });
}

HRESULT CComDpr::ComTelPcDeaktiv(USHORT addr, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelPcDeaktiv", client_, [&] { return TelPcDeaktiv(client_, addr); });
}

HRESULT CComDpr::ComTelPcDelVerbAddr(TYtelPcVerbAddr verbAddr, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelPcDelVerbAddr", client_,
                 [&] { return TelPcDelVerbAddr(client_, verbAddr); });
}

HRESULT CComDpr::ComTelPcGetQueueData(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw,
                                      BSTR* empfAntwBufData, USHORT* error) {
  *empfAntwBufData = nullptr;
  PbLog(4, "[.]In : ComTelPcGetQueueData");
  // Guarded's return value is dropped because the closing log line has to follow, and it is S_OK
  // in any case.
  Guarded(error, "[.]TelPcGetQData: Exception: DPR_EXCEPTION %d ", client_, [&] {
    std::vector<std::uint8_t> data;
    // TelPcGetQueueData also delivers the connection the data belongs to. This form has no
    // parameter for it and drops it; ComTelPcGetQueueData2 returns it in *verbHdl.
    std::uint16_t connection = 0;
    const PbError result = TelPcGetQueueData(client_, empfQId, flussKont, empfAntw, &data, &connection);
    *empfAntwBufData = OutBytes(data);
    return result;
  });
  PbLog(4, "[.]Out: ComTelPcGetQueueData");
  return S_OK;
}

HRESULT CComDpr::ComTelConnect(TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error) {
  // Goes through a worker of its own because the client gets a byte handle here, whereas
  // ComTelConnect2 calls TelConnect and returns the 16-bit handle. The second "%d" in the line is
  // filled with the error number.
  return Guarded(error, "[%d]TelConn: Exception: DPR_EXCEPTION %d ", client_,
                 [&] { return ComTelConnectWorker(client_, verbAufb, verbHdl, verbStat); });
}

HRESULT CComDpr::ComProfibusInitTelSpontData(USHORT nCardNr, BYTE deviceNr, SHORT nService,
                                             TYserviceTelParam* serviceTelParam, SHORT flagSpontData, USHORT* error) {
  // ComProfibusInitTel arrives here too, so the logged name does not tell which of the two the
  // client called.
  return Guarded(error, "[%d]Exception in ComProfibusInitTel", client_, nCardNr, [&] {
    return TelInitSpontData(client_, nCardNr, deviceNr, nService, *serviceTelParam, flagSpontData);
  });
}

HRESULT CComDpr::ComTelDisconnect(BYTE verbHdl, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelDisconnect", client_, [&]() -> PbError {
    const int card = TelDeviceCard(client_);
    if (card < 0) {
      PbLog(1, "[%d]TelConn: No Connection found", 0);
      return kErrParameter;
    }
    std::uint16_t card_handle = 0;
    if (ClientCardHandle(client_, card, verbHdl, &card_handle) != kOk) {
      PbLog(1, "[%d]TelConn: No ushort-handle for %d found", card, verbHdl);
      return kErrNoHandle;
    }
    const PbError result = TelDisconnect(client_, card_handle);
    // The handle is released only after TelDisconnect has succeeded. A failed disconnect keeps it
    // allocated, so the number is not given up while the connection may still exist.
    if (result == kOk) FreeHandle(card_handle, card);
    return result;
  });
}

HRESULT CComDpr::ComTelDisconnect2(USHORT verbHdl, USHORT* error) {
  // The handle goes to TelDisconnect unchanged: there is no card lookup, and FreeHandle is not
  // called as it is in ComTelDisconnect.
  return Guarded(error, "[.]Exception in ComTelDisconnect2", client_, [&] { return TelDisconnect(client_, verbHdl); });
}

HRESULT CComDpr::ComTelTDeInstall(BYTE aktIDMin, BYTE aktIDMax, USHORT* error) {
  return Guarded(error, "[%d]Exception in ComTelTDeInstall", client_,
                 [&] { return TelTDeInstall(client_, aktIDMin, aktIDMax); });
}

HRESULT CComDpr::ComTelConnect2(TYtelVerbAufb verbAufb, USHORT* verbHdl, BYTE* verbStat, USHORT* error) {
  return Guarded(error, "[.]TelConn2: Exception: DPR_EXCEPTION %d ", client_,
                 [&] { return TelConnect(client_, verbAufb, verbHdl, verbStat); });
}

HRESULT CComDpr::ComTelGet2(USHORT verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData,
                            USHORT* error) {
  *empfAntwBufData = nullptr;
  return Guarded(error, "[.]Exception in ComTelGet2", client_, [&] {
    std::vector<std::uint8_t> data;
    // With the 16-bit handle given, neither the device's card nor a handle translation is needed,
    // so TelGet itself reports a handle it does not accept.
    const PbError result = TelGet(client_, verbHdl, flussKont, empfAntw, &data);
    *empfAntwBufData = OutBytes(data);
    return result;
  });
}

HRESULT CComDpr::ComTelSend2(BYTE functionCall, USHORT verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData,
                             TYtelBroadErr2* broadErr, USHORT* error) {
  return Guarded(error, "[.]Exception in ComTelSend2", client_, [&] {
    StationErrors errors;
    const PbError result = TelSend(client_, functionCall, verbHdl, sendAnf, InBytes(sendAnfBufData), &errors);
    broadErr->anzStn = errors.count;
    // Copies kStationErrors entries into the larger record type, where ComTelSend copies 33.
    for (int i = 0; i < kStationErrors; ++i) broadErr->sendErr[i] = errors.errors[i];
    return result;
  });
}

HRESULT CComDpr::ComTelPcGetQueueData2(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw,
                                       BSTR* empfAntwBufData, USHORT* verbHdl, USHORT* error) {
  *empfAntwBufData = nullptr;
  PbLog(4, "[.]In : ComTelPcGetQueueData2");
  // A steady clock keeps the measured time right when the system time is changed during the call.
  const auto start = std::chrono::steady_clock::now();
  Guarded(error, "[.]TelPcGetQData2: Exception: DPR_EXCEPTION %d ", client_, [&] {
    std::vector<std::uint8_t> data;
    const PbError result = TelPcGetQueueData(client_, empfQId, flussKont, empfAntw, &data, verbHdl);
    *empfAntwBufData = OutBytes(data);
    return result;
  });
  // Failed calls, including one ended by an exception, are neither timed nor given a closing log
  // line, so the maximum covers successful calls alone.
  if (*error == kOk) {
    const auto ms = static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    NoteQueueDataTime(ms);
    // Exactly 300 ms still logs at level 4; 301 ms logs at level 3 with the marker.
    if (ms <= 300)
      PbLog(4, "[.]Out: ComTelPcGetQueueData2 (%u ms, max: %u)", ms, MaxQueueDataTime());
    else
      PbLog(3, "[.]Out: ComTelPcGetQueueData2 (%u ms, max: %u) *** long time ***", ms, MaxQueueDataTime());
  }
  return S_OK;
}

}  // namespace profibus

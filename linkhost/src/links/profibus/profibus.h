// CProfibus: the communication server's connection to the Profibus card service,
// one object per card. It holds one IComDpr2 reference to the service's ComDpr
// object and offers one operation per service method the server calls.
//
// Every operation answers an unsigned 16-bit number: 0 for success, the service's
// error number passed through, or 974, the server's own failure of a service call
// (no connection, a failure of the object layer, or a refused connect, send or task
// install). A failure of the object layer with an HRESULT in 0x80040201 to
// 0x8004FFFF answers HRESULT - 0x80040200 without an entry; any other one writes
// the operation's entry and answers 974. Every entry is an ERROR entry without
// message box and without link number.
//
// Threads: the card's receiver and every sender of the card call the operations
// at the same time; the service takes such calls side by side. mf_lInit and
// mf_lExit run in the thread that starts or stops the card, when no other thread
// calls. This header shows nothing of the object layer: the object is kept
// behind it (profibus.cpp).
#pragma once
#include <memory>
#include <vector>

#include "comdpr/comdpr_records.h"
#include "linkhost/tavo_driver_results.h"
#include "platform/wintypes.h"

// A sender's request, from which mf_lTelPut builds the service's send request.
struct TavoPbSendRequest {
  BYTE region = 0;
  BYTE zielAdr = 0;
  WORD timeout = 0;  // tens of milliseconds
  BYTE retryLimit = 0;
  BYTE ack = 0;
  BYTE antwort = 0;
  BYTE moreData = 0;
  WORD length = 0;  // bytes of data
  const BYTE* data = nullptr;
};

// Data fetched from the card's receive queue.
struct TavoPbReceived {
  BYTE quellAdr = 0;
  BYTE ack = 0;
  BYTE antwort = 0;
  BYTE moreData = 0;
  WORD bufferMaxSize = 0;
  std::vector<BYTE> data;  // the bytes really received
};

// Membership of the calling thread in the object layer's multithreaded
// apartment, from construction to destruction (on the constructing thread).
class CPbApartment {
 public:
  CPbApartment();
  ~CPbApartment();
  CPbApartment(const CPbApartment&) = delete;
  CPbApartment& operator=(const CPbApartment&) = delete;

 private:
  bool joined_ = false;
};

class CProfibus {
 public:
  CProfibus();
  virtual ~CProfibus();
  CProfibus(const CProfibus&) = delete;
  CProfibus& operator=(const CProfibus&) = delete;

  // Creates the card service's object (class ComDpr, any context, IComDpr2),
  // releasing one held before: 0, or 974 with "CProfibus::mf_lInit with error: %d".
  WORD mf_lInit(WORD cardIndex);
  // ComProfibusExit, then the object is released (kept after a failure of the
  // object layer); 974 without object.
  WORD mf_lExit();
  WORD mf_lDprGetVersion(BYTE* major, BYTE* minor);
  // 6169 from the service counts as success (0).
  WORD mf_lTelInit(BYTE ownAddress, SHORT service, TYserviceTelParam* params, SHORT spontData);
  // 0, or 974 after "CProfibus::mf_lTelTInstall with error: %d".
  WORD mf_lTelTInstall(BYTE aktID, LONG aktTaskPtr);
  // 0 with the new handle in *handle, or 974 after "CProfibus::mf_lTelConnect with error: %d".
  WORD mf_lTelConnect(const TYtelVerbAufb& setup, BYTE* handle, BYTE* state);
  // Sends the request's data on the connection (function 4, buffer size 32000):
  // 0, or 974 after "CProfibus::mf_lTelPut with error: %d".
  WORD mf_lTelPut(BYTE handle, const TavoPbSendRequest& request);
  // 0 without object.
  WORD mf_lTelDisconnect(BYTE handle);
  WORD mf_lTelPcDeaktiv(WORD address);
  WORD mf_lTelPcDelVerbAddr(const TYtelPcVerbAddr& address);
  // The next telegram of receive queue `queue`. On 0 *received holds the header
  // and the bytes that really arrived: at most the header's count, and a string
  // shorter than the header says is logged. Any other result leaves *received.
  WORD mf_lTelPcGetQueueData(SHORT queue, TYtelFlussKont* flow, TavoPbReceived* received);

  bool IsConnected() const;
  WORD GetCardIndex() const { return cardIndex_; }

  // The number for a failed HRESULT: HRESULT - 0x80040200 for 0x80040201 to
  // 0x8004FFFF, else 974 after the entry `comEntry` (format "%d : %s": the HRESULT
  // as signed decimal and its text).
  static WORD MapFailure(LONG hr, const char* comEntry);

 private:
  struct Service;
  std::unique_ptr<Service> service_;
  WORD cardIndex_ = 0;
};

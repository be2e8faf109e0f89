// CPbReceiver: the receiver thread of one Profibus card, named
// "PbReceiver(Card <n>)". It fetches the telegrams that the card has queued for
// the PC (receive queue 484) and hands each to the open device of the card whose
// bus address is the telegram's sender (header byte 2); data of no such device is
// logged and freed.
//
// Fetch outcomes: 4622 (nothing waiting) fetches again at once; any other failure
// pauses 400 ms unless the driver settings' `pbDiagnose` is set. Received data too
// short for a telegram header is dropped with an entry.
//
// The thread notices a termination request before each fetch, so a stop waits at
// most for one service call. Exit code 1.
#pragma once
#include <functional>

#include "links/profibus/profibus.h"
#include "platform/wintypes.h"
#include "tavo_thread.h"

class CProfibus;
class CTavoTel;
class CTavoLinkDeviceDirectory;

// Hands a received telegram to the open device of station `linkAddress` on card
// `cardNumber`; false when there is none (the telegram stays the caller's).
using CPbDelivery = std::function<bool(INT linkAddress, INT cardNumber, CTavoTel* tel)>;

// The delivery to the devices of a directory (ForwardToProfibusDevice).
CPbDelivery TavoProfibusDelivery(CTavoLinkDeviceDirectory& devices);

class CPbReceiver : public CThread {
 public:
  static constexpr SHORT kReceiveQueue = 484;
  static constexpr WORD kFlowTimeout = 20;
  static constexpr BYTE kFlowRetryLimit = 1;
  static constexpr DWORD kFailurePauseMs = 400;
  static constexpr DWORD kExitCode = 1;

  // Joins the calling thread to the object layer's multithreaded apartment.
  CPbReceiver(INT cardNumber, CProfibus* profibus, CPbDelivery deliver);
  // Leaves the apartment on the calling thread; ends the thread first.
  ~CPbReceiver() override;

  DWORD Run() override;

  INT GetCardNumber() const { return cardNumber_; }

 private:
  void Deliver(CTavoTel* tel);

  INT cardNumber_;
  CProfibus* profibus_;  // not owned: the card's connection
  CPbDelivery deliver_;
  CPbApartment apartment_;  // the constructing thread joins the apartment
};

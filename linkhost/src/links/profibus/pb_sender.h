// CPbSender: the Profibus sender thread of one device, named
// "PbSender(Device <name>, Addr <id>, Card <n>)". It takes the telegrams of the
// link's send queue and sends each, as its raw bytes, as one send request of
// the card service on a connection to the device's bus station. The connection
// is opened at the first telegram and kept; a refused send closes and forgets
// it, and the telegram gets a second attempt on a new connection. A telegram's
// send result is 0 when a send request succeeded, else 105.
//
// When the thread ends with a connection open, the station is deactivated, the
// connection closed and its address deleted, each step taken even when the one
// before failed. A sender that never connected calls none of them.
//
// The thread notices a termination request after each 200 ms wait on the send
// queue and after each telegram. Exit code 2.
#pragma once
#include <vector>

#include "comdpr/comdpr_records.h"
#include "linkhost/tavo_driver_results.h"
#include "links/profibus/profibus.h"
#include "links/tavo_link_sender.h"
#include "platform/wintypes.h"

class CTavoLinkPb;
class CTavoTel;

class CPbSender : public CTavoLinkSender {
 public:
  static constexpr DWORD kQueueWaitMs = 200;
  static constexpr DWORD kExitCode = 2;

  // Joins the calling thread to the object layer's multithreaded apartment.
  CPbSender();
  // Leaves the apartment on the calling thread; ends the thread first.
  ~CPbSender() override;

  // The link whose queue, settings and card the thread uses; set before Start.
  void SetLink(CTavoLinkPb *link) { link_ = link; }

  // Opens the connection to the device's station: 0 or the failure.
  WORD Connect();
  // Sends the data in transfer, connecting first when there is no connection.
  WORD SendTelToDevice();

  // The send request's time-out (tens of ms) for a telegram of `length` bytes.
  static WORD TimeoutForLength(WORD length);

  BYTE GetHandle() const { return handle_; }

 private:
  CTavoLink *SenderLink() const override;
  // Prepares the connection's set-up and the send request for the link's
  // station.
  void BeforeSending() override;
  // Sends the telegram's bytes, a refused send once more on a new connection: 0
  // or 105.
  SHORT SendToLine(CTavoTel *tel) override;
  // Closes a connection still open: 2.
  DWORD AfterSending() override;
  void CloseConnection();

  CTavoLinkPb *link_ = nullptr;    // not owned
  CProfibus *profibus_ = nullptr;  // the card's, not owned
  INT address_ = 0;
  std::vector<BYTE> data_;  // the copy of the telegram in transfer
  BYTE handle_ = 0;         // 0: no connection
  TYtelVerbAufb setup_{};
  TavoPbSendRequest request_;
  CPbApartment apartment_;  // the constructing thread joins the apartment
};

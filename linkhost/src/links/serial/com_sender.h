// The sender of the serial block protocol: the thread that puts the server's
// telegrams on a serial line and sends every control character the protocol
// needs. It acts on events, telegrams taken from the link's send queue (client
// telegrams, and requests of the receiver) and response queue (the receiver's
// reports), and keeps the state of the dialogue:
//   0 idle (device protocol), 1 enquiry out, 2 block out, 3 answering the
//   device's block, 4 idle when blocks go without enquiry (Dialog 2), 5 terminal
//   (the start state when the device's link type is a terminal).
// A block is block start, the telegram's hex text, block end and, with Lrc 1, the
// exclusive-or of the text and the block end. Three unanswered enquiries at the
// configured rate start a search over 115200, 57600, 38400, 19200, 9600 (never on a
// modem line, and never again once the device has acknowledged an enquiry); a rate
// found is written back as `Baudrate` of the link's COM<n> section.
//
// Every telegram the sender takes is completed: send result 0 when the device
// acknowledged its block, 105 otherwise, then its send event is signalled. A
// device that acknowledges every enquiry but never a block gets the block
// kMaxBlockSends times; then the telegram fails with 105. With Dialog 2 (blocks
// without enquiry) the block waits 3200 ms for its acknowledgement, and is sent
// again on silence within the same bound.
//
// Threads: runs on its own thread; the link stops it with RequestTermination,
// which also ends a write blocked in the port. Every wait is at most 200 ms long,
// so a stop is seen within about 300 ms in every state.
#pragma once
#include "links/tavo_tel_in_transfer.h"
#include "platform/wintypes.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel.h"
#include "tavo_thread.h"

class CComSender : public CThread {
 public:
  // Sends of one block (each after its own enquiry) before its telegram fails.
  static constexpr int kMaxBlockSends = 3;

  CComSender();
  ~CComSender() override;

  void TerminateRequestPoster() override;
  void CloseIo() override;
  DWORD Run() override;

  // Attaches the link; a modem link never searches for a rate.
  void SetLink(CTavoLinkCom* link);

  SHORT GetState() const { return state_; }

 private:
  // The cycle's wait by state; null when nothing came.
  CTavoTel* WaitForEvent();
  CTavoTel* TakeResponse(LONG limit);
  void Handle(CTavoTel* element);
  void OnIdle(CTavoTel* element, bool dialog2);
  void OnEnquiryOut(CTavoTel* element);
  void OnBlockOut(CTavoTel* element);
  void OnAnswering(CTavoTel* element);
  void OnTerminal(CTavoTel* element);
  // Takes a client telegram for transfer; false (and completed with 105) when it
  // has no text.
  bool TakeForTransfer(CTavoTel* tel);
  void SendEnquiry();
  // Starts (or repeats) the transfer: the block at once on a Dialog 2 line, else
  // the enquiry before it.
  void StartBlock(bool dialog2);

  void SendTel();
  void SendSerial(BYTE character);
  DWORD WriteSerial(const BYTE* bytes, DWORD count);
  bool ConvertTelegram(CTavoTel* tel);
  void FreeAsciiBuffer();
  void Reset();
  void ReportState();
  void InvalidEvent();
  // Completes the telegram in transfer with `result`.
  void Complete(SHORT result);
  // The link number of the log entries that name the link: its address, -1 without link.
  int LogLink() const;

  CTavoLinkCom* link_ = nullptr;
  SHORT state_ = 0;
  SHORT event_ = 0;
  TavoBuffer text_{};
  bool textHeld_ = false;
  CTavoTelInTransfer transfer_;
  LONG waitLimit_ = -1;
  int baudIndex_ = -1;
  bool baudFixed_ = false;
  int blockSends_ = 0;  // sends of the block in transfer
};

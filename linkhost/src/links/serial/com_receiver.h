// The receiver of the serial block protocol: the thread that reads a serial line
// one character at a time, assembles the text of incoming blocks, checks their
// check character, hands each complete text as a telegram to the device, and
// tells the sender (com_sender.h) through event telegrams what the device said and
// what the server has to answer.
//
// The states start by the device's link type (CTavoLink::GetDeviceKind: a device
// family that forces a scanner, terminal or gauge keeps that role even when its
// section writes another `typ`): 10-15 the device protocol (idle, the device's enquiry
// answered, waiting for the device's acknowledgement of our block, block text,
// check character, recovery after a lost character); 20-21 a scanner; 30-32 a
// terminal; 40-41 a height gauge (a message ends with 40 ms of silence). Scanner,
// terminal and gauge texts become telegrams with one data block (0x0787; 0x0788
// for a terminal); a text longer than a telegram holds is cut to kMaxForwardText
// characters, and an empty text is not delivered.
//
// Threads: runs on its own thread and only reads from the port. A stop request
// ends a read at once (the port's reads are cancelled); a read without limit
// waits in steps of 200 ms that see the request.
#pragma once
#include <array>
#include <functional>

#include "platform/wintypes.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel.h"
#include "tavo_thread.h"

class CComReceiver : public CThread {
 public:
  // Where a received telegram goes; by default the link's device.
  using Deliver = std::function<void(CTavoTel*)>;

  static constexpr WORD kTextLimit = 65535;
  // The longest scanner, terminal or gauge text a telegram carries: the text and
  // the 40 bytes of header and operand room must fit a telegram's 16-bit size.
  static constexpr WORD kMaxForwardText = 0xFFFF - 4 - 40;
  // How long a look into the send or response queue waits for a telegram: the
  // sender may be putting one back.
  static constexpr DWORD kQueueWaitMs = 1;

  CComReceiver();
  ~CComReceiver() override;

  void TerminateRequestPoster() override;
  // Begin, then per cycle one read from the port and its handling, until a stop.
  DWORD Run() override;

  // The state machine without the port: Begin takes the start state of the link's
  // kind; Feed handles one read that brought `character` or, when timedOut,
  // nothing (the old character stays).
  void Begin();
  void Feed(BYTE character, bool timedOut);

  void SetLink(CTavoLinkCom* link) { link_ = link; }
  void SetDeliver(Deliver deliver) { deliver_ = std::move(deliver); }
  // Sets that wait (kQueueWaitMs by default). A caller that feeds the receiver
  // with no sender running, so that nothing can arrive meanwhile, may set 0.
  void SetQueueWait(DWORD ms) { queueWaitMs_ = ms; }

  // One character within `ms` (-1: without limit): 0 a character is in *character;
  // 305 communication error (the buffer keeps its old character); 306 nothing in
  // time, or the read was cancelled by a stop. A line whose far end has hung up is
  // silent: its read waits out `ms` and answers 306.
  WORD RecSerial(BYTE* character, LONG ms);
  void ForwardReceivedText();
  void ReportState();

  SHORT GetState() const { return state_; }

 private:
  void Handle();
  void HandleDevice();
  void HandleScanner();
  void HandleTerminal();
  void HandleGauge();
  void Store(bool withCheck);
  void DropSendQueueEvents(bool logEach);
  void DropResponses(bool logEach);
  // The link number of the log entries: the link's address, -1 without link.
  int LogLink() const;
  void Hand(CTavoTel* tel);
  // The read on a hung-up line: waits out `ms` (-1: until a stop), answers 306.
  WORD WaitOnLostLine(LONG ms);

  CTavoLinkCom* link_ = nullptr;
  Deliver deliver_;
  SHORT state_ = 10;
  bool timedOut_ = false;
  bool lineError_ = false;
  bool lineLost_ = false;  // the hang-up is logged once
  LONG waitLimit_ = 500;
  LONG readLimit_ = 500;  // the limit of the last read
  DWORD queueWaitMs_ = kQueueWaitMs;
  BYTE character_ = 0;
  BYTE oldCharacter_ = 0;
  std::array<BYTE, 65536> text_{};
  WORD length_ = 0;
  SHORT blockRetries_ = 0;
  BYTE check_ = 0;
};

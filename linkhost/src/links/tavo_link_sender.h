// The sender loop every packet link kind shares (TCP/IP, USB, Profibus): take
// the next telegram from the link's send queue, hand it to the kind's
// transport, and complete it once with the transport's result (0 sent, 105 not
// sent), which wakes the device thread waiting for it. The send queue's marker
// telegram only wakes the loop and is never sent. A telegram taken once a stop
// has been requested is given up with 105 without being sent; a stop that
// closes the thread's I/O completes the telegram in hand with 105 (CloseIo).
//
// A kind derives from this class and keeps only its transport: SendToLine sends
// one telegram (its reconnect rules included), and the optional BeforeSending
// and AfterSending hooks open and close what the thread holds; AfterSending's
// answer is the thread's exit code.
//
// A kind that allows it (AllowDirectSending) lets the thread that puts a
// telegram send it itself while the sender's loop runs, nothing is queued and no
// telegram is on its way (SendDirect): one writer at a time, in the order put.
// The loop's end waits for such a caller to finish.
//
// Threads: Run runs on the sender's thread; SendDirect on a putting thread;
// CloseIo may run on the stopping thread, racing with the loop's own completion
// (the transfer completes once).
#pragma once
#include "links/tavo_tel_in_transfer.h"
#include "platform/wintypes.h"
#include "tavo_thread.h"

class CTavoLink;
class CTavoTel;

class CTavoLinkSender : public CThread {
 public:
  DWORD Run() final;
  // The telegram in hand, if any, gets 105 and its send event.
  void CloseIo() override;
  // Sends `tel` on the calling thread and completes it, when the line is free for
  // it (see above): true. False leaves the telegram to the send queue.
  bool SendDirect(CTavoTel *tel);

 protected:
  // `eventFailureText`: the entry written when a send event cannot be
  // signalled. `queueWaitMs`: how long one wait on the send queue lasts before
  // the loop looks at the termination flag again (INFINITE when the kind's stop
  // wakes the queue).
  CTavoLinkSender(const char *eventFailureText, DWORD queueWaitMs);

  // The link whose send queue the loop reads; null ends the loop.
  virtual CTavoLink *SenderLink() const = 0;
  // Sends one telegram: 0 when it went out, otherwise the send result (105).
  virtual SHORT SendToLine(CTavoTel *tel) = 0;
  // Runs on the sender's thread before the first telegram.
  virtual void BeforeSending() {}
  // Runs on the sender's thread after the loop; answers the thread's exit code.
  virtual DWORD AfterSending() = 0;

  // Sends `tel` and completes it with the result (the loop's step for one
  // telegram, open to kinds that send one outside the loop).
  void SendAndComplete(CTavoTel *tel);
  // For kinds whose SendToLine may run on any thread (it uses nothing bound to
  // the sender's thread); set before the thread starts.
  void AllowDirectSending() { directAllowed_ = true; }

 private:
  CTavoTelInTransfer transfer_;
  const DWORD queueWaitMs_;
  bool directAllowed_ = false;
};

// The one duty every link kind's sender shares: the telegram it took from the
// link's send queue is completed exactly once with its send result (0 sent, 105
// not sent), which signals the telegram's send event and so wakes the device
// thread waiting in CTavoDevice::SendToLink. From that signal on the telegram
// belongs to the waiting thread again, so the sender forgets it first.
//
// Threads: Begin and Complete run on the sender's thread; Complete may also run
// on the thread that stops the sender (its CloseIo). The pointer is exchanged
// atomically, so a telegram is completed once even when both race.
#pragma once
#include <atomic>
#include "platform/source_position.h"

#include "platform/wintypes.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"

class CTavoTelInTransfer {
 public:
  // The entry written when the send event cannot be signalled; each kind keeps
  // its own text.
  explicit CTavoTelInTransfer(const char* eventFailureText = "Event konnte nicht gesetzt werden")
      : eventFailureText_(eventFailureText) {}

  // Takes `tel` as the telegram in transfer.
  void Begin(CTavoTel* tel) { tel_.store(tel); }
  // The telegram in transfer, or null.
  CTavoTel* Get() const { return tel_.load(); }
  // Completes the telegram in transfer, if any, with `result`; false when there
  // was none. `logLink` is the link number of the failure entry (-1 none), which
  // names the sender's own source position.
  bool Complete(SHORT result, int logLink = -1, platform::SourcePosition where = platform::SourcePosition::current()) {
    CTavoTel* tel = tel_.exchange(nullptr);
    if (!tel) return false;
    tel->sendResult = result;
    if (!tel->PostSendEvent()) TavoLogAt(eventFailureText_, TAVO_LOG_ERROR, true, logLink, where);
    return true;
  }

 private:
  std::atomic<CTavoTel*> tel_{nullptr};
  const char* eventFailureText_;
};

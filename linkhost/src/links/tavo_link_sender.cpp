// The sender loop of the packet link kinds (see tavo_link_sender.h).
#include "links/tavo_link_sender.h"

#include "linkhost/tavo_driver_results.h"
#include "links/tavo_link.h"
#include "tavo_tel.h"

CTavoLinkSender::CTavoLinkSender(const char *eventFailureText, DWORD queueWaitMs)
    : transfer_(eventFailureText), queueWaitMs_(queueWaitMs) {}

void CTavoLinkSender::CloseIo() { transfer_.Complete(TAVO_RC_TRANSFER); }

void CTavoLinkSender::SendAndComplete(CTavoTel *tel) {
  transfer_.Begin(tel);
  transfer_.Complete(SendToLine(tel));
}

bool CTavoLinkSender::SendDirect(CTavoTel *tel) {
  if (!directAllowed_ || !tel || IsTerminationRequested()) return false;
  CTavoLink *link = SenderLink();
  if (!link || !link->SendQueue().TryHoldLine()) return false;
  SendAndComplete(tel);
  link->SendQueue().ReleaseLine();
  return true;
}

DWORD CTavoLinkSender::Run() {
  BeforeSending();
  CTavoLink *link = SenderLink();
  if (link && directAllowed_) link->SendQueue().SetDirectSending(true);
  while (!IsTerminationRequested()) {
    if (!link) break;
    CTavoTel *tel = link->SendQueue().TakeHoldingLine(queueWaitMs_);
    if (!tel || link->IsMarkerTel(tel)) continue;  // a time-out or only a wake-up
    if (IsTerminationRequested()) {
      // Taken while the link stops: nobody may wait for the line any more.
      transfer_.Begin(tel);
      transfer_.Complete(TAVO_RC_TRANSFER);
      link->SendQueue().ReleaseLine();
      break;
    }
    SendAndComplete(tel);
    link->SendQueue().ReleaseLine();
  }
  // A caller sending on its own thread finishes before the line is closed.
  if (link) link->SendQueue().SetDirectSending(false);
  return AfterSending();
}
